#pragma once

#include <QString>

namespace quorvel::setting {

// How the settings cache keeps a column's value: as stored text; as a
// four-decimal number; as whole days; as the number's shortest text
// ("5" for 5.0000).
enum class Kind { Text, Number, Days, ShortText };

// A column of the settings row PARAMETROS that the program reads, with how
// the cache keeps it and the value it takes when the row leaves it empty
// (NULL or blank text, zero for numbers); no fallback: it stays empty.
struct Key
{
    const char *column;
    Kind kind = Kind::Text;
    const char *fallback = nullptr;

    QString name() const { return QString::fromLatin1(column); }
};

// The columns the settings cache holds for the session (SessionSettings),
// read from the row when the home window opens.
inline constexpr Key VinculoPromTabelaTipo{"VINCULO_PROM_TABELA_TIPO"};
inline constexpr Key VinculoPromTabela{"VINCULO_PROM_TABELA"};
inline constexpr Key TabelaPromoBrindeSeparada{"TABELA_PROMO_BRINDE_SEPARADA"};
inline constexpr Key PrazoParam{"PRAZO_PARAM"};
inline constexpr Key ValorMinimoPedido{"VALOR_MINIMO_PEDIDO", Kind::Number};
inline constexpr Key ValorMinimoPedParam{"VALOR_MINIMO_PED_PARAM"};
inline constexpr Key QtdeParcelas{"QTDE_PARCELAS", Kind::Number};
inline constexpr Key Prazo{"PRAZO", Kind::Number};
inline constexpr Key EstoqueZerado{"ESTOQUE_ZERADO"};
inline constexpr Key VerEstoque{"VER_ESTOQUE"};
inline constexpr Key PercEmbPadrao{"PERC_EMB_PADRAO", Kind::ShortText};
inline constexpr Key ValorMinimoParcelas{"VALOR_MINIMO_PARCELAS", Kind::Number};
inline constexpr Key ProporcaoBrinde{"PROPORCAO_BRINDE"};
inline constexpr Key DifDataInicialPromo{"DIF_DATA_INICIAL_PROMO", Kind::Days};
inline constexpr Key DifDataFinalPromo{"DIF_DATA_FINAL_PROMO", Kind::Days};
inline constexpr Key ValorMinimoParParam{"VALOR_MINIMO_PAR_PARAM"};
inline constexpr Key Autenticacao{"AUTENTICACAO"};
inline constexpr Key PrazoTipo{"PRAZO_TIPO"};
inline constexpr Key PrazoMultiplo{"PRAZO_MULTIPLO", Kind::Number, "1"};
inline constexpr Key PrazoLimite{"PRAZO_LIMITE", Kind::Number, "5000"};
inline constexpr Key UsuarioId{"USUARIO_ID"};
inline constexpr Key Integrado{"INTEGRADO"};
inline constexpr Key DirPedidos{"DIR_PEDIDOS"};
inline constexpr Key DirRetornos{"DIR_RETORNOS"};
inline constexpr Key DirNotas{"DIR_NOTAS"};
inline constexpr Key NomeArqPed{"NOME_ARQ_PED"};
inline constexpr Key NomeArqRet{"NOME_ARQ_RET"};
inline constexpr Key NomeArqNot{"NOME_ARQ_NOT"};
inline constexpr Key ExtencaoPed{"EXTENCAO_PED"};
inline constexpr Key ExtencaoRet{"EXTENCAO_RET"};
inline constexpr Key ExtencaoNot{"EXTENCAO_NOT"};
inline constexpr Key LayoutIntegracao{"LAYOUT_INTEGRACAO"};
inline constexpr Key CamposDefault{"CAMPOS_DEFAULT"};
inline constexpr Key ParcelasLayout{"PARCELAS_LAYOUT"};
inline constexpr Key StatusRetorno{"STATUS_RETORNO"};
inline constexpr Key QtdEstoquePopup{"QTD_ESTOQUE_POPUP", Kind::Number};
inline constexpr Key ExirgePedidoMinimo{"EXIRGE_PEDIDO_MINIMO"};
inline constexpr Key Uf{"UF"};
inline constexpr Key LinkCatalogo{"LINK_CATALOGO"};
inline constexpr Key RespeitaPrecoMinProduto{"RESPEITA_PRECO_MIN_PRODUTO", Kind::Text, "S"};
inline constexpr Key CorPadrao{"COR_PADRAO"};
inline constexpr Key CorBackground{"COR_BACKGROUND"};
inline constexpr Key TabelaPromoComboSeparada{"TABELA_PROMO_COMBO_SEPARADA"};
inline constexpr Key VariosCombos{"VARIOS_COMBOS"};

inline constexpr const Key *Cached[] = {
    &VinculoPromTabelaTipo, &VinculoPromTabela, &TabelaPromoBrindeSeparada, &PrazoParam, &ValorMinimoPedido,
    &ValorMinimoPedParam, &QtdeParcelas, &Prazo, &EstoqueZerado, &VerEstoque, &PercEmbPadrao, &ValorMinimoParcelas,
    &ProporcaoBrinde, &DifDataInicialPromo, &DifDataFinalPromo, &ValorMinimoParParam, &Autenticacao, &PrazoTipo,
    &PrazoMultiplo, &PrazoLimite, &UsuarioId, &Integrado, &DirPedidos, &DirRetornos, &DirNotas, &NomeArqPed,
    &NomeArqRet, &NomeArqNot, &ExtencaoPed, &ExtencaoRet, &ExtencaoNot, &LayoutIntegracao, &CamposDefault,
    &ParcelasLayout, &StatusRetorno, &QtdEstoquePopup, &ExirgePedidoMinimo, &Uf, &LinkCatalogo,
    &RespeitaPrecoMinProduto, &CorPadrao, &CorBackground, &TabelaPromoComboSeparada, &VariosCombos,
};

// Columns read from the row itself (db::SettingsRecord), not cached.
inline constexpr Key Status{"STATUS"}; // the user's state: "S" active, "N" switched off
inline constexpr Key Portifolio{"PORTIFOLIO"}; // "S" shows the portfolio button
inline constexpr Key Catalogo{"CATALOGO"}; // "S" shows the catalogue button (with LINK_CATALOGO)
inline constexpr Key ConexaoRemota{"CONEXAO_REMOTA"}; // "S" shows the remote help button
inline constexpr Key NomeUsuario{"NOME_USUARIO"};
inline constexpr Key DataHoraAtualizacao{"DATA_HORA_ATUALIZACAO"}; // the last full synchronisation
inline constexpr Key Versao{"VERSAO"}; // the version the database was upgraded for
inline constexpr Key EnderecoConexao{"ENDERECO_CONEXAO"}; // the encoded server address
inline constexpr Key PromocaoFechada{"PROMOCAO_FECHADA"}; // "S": the order is a closed package
inline constexpr Key TipoPgtoFechada{"TIPO_PGTO_FECHADA"}; // the closed package's payment type

// Every key above, the cached ones first.
inline constexpr const Key *All[] = {
    &VinculoPromTabelaTipo, &VinculoPromTabela, &TabelaPromoBrindeSeparada, &PrazoParam, &ValorMinimoPedido,
    &ValorMinimoPedParam, &QtdeParcelas, &Prazo, &EstoqueZerado, &VerEstoque, &PercEmbPadrao, &ValorMinimoParcelas,
    &ProporcaoBrinde, &DifDataInicialPromo, &DifDataFinalPromo, &ValorMinimoParParam, &Autenticacao, &PrazoTipo,
    &PrazoMultiplo, &PrazoLimite, &UsuarioId, &Integrado, &DirPedidos, &DirRetornos, &DirNotas, &NomeArqPed,
    &NomeArqRet, &NomeArqNot, &ExtencaoPed, &ExtencaoRet, &ExtencaoNot, &LayoutIntegracao, &CamposDefault,
    &ParcelasLayout, &StatusRetorno, &QtdEstoquePopup, &ExirgePedidoMinimo, &Uf, &LinkCatalogo,
    &RespeitaPrecoMinProduto, &CorPadrao, &CorBackground, &TabelaPromoComboSeparada, &VariosCombos, &Status,
    &Portifolio, &Catalogo, &ConexaoRemota, &NomeUsuario, &DataHoraAtualizacao, &Versao, &EnderecoConexao,
    &PromocaoFechada, &TipoPgtoFechada,
};

} // namespace quorvel::setting
