/*
 * Supplies fixed word lists and reference tables from which the demo data set is assembled: places
 * for addresses, parts of pharmacy and maker names, drug and goods catalogues, pieces for invented
 * brand names, promotion and combo themes, and price tables. Everything is a constexpr array of
 * plain C strings or small structs, so the lists carry no behaviour and hold no state. Several int
 * fields are positions in other lists here: group points into kGroups, and category into
 * kCategories, whose order the Category enum repeats. Comma-separated fields pack several choices
 * into one string.
 */
#pragma once

// Word lists of the demo data set. Product texts are upper case, as the
// distributor's catalogue holds them (the product search compares upper-case
// words); customer texts keep their natural case.

namespace quorvel::demo::names {

// Pairs a two-letter state code with the state's full name; the 27 rows of kStates are the 26
// states plus the Distrito Federal.
struct State
{
    // Two-letter code, the same form City::uf uses to point at its state.
    const char *uf;
    const char *name;
};

// Rows are in alphabetical order of the full name, not of the code, so a row's position says
// nothing about its code.
inline constexpr State kStates[] = {
    {"AC", "Acre"}, {"AL", "Alagoas"}, {"AP", "Amapá"}, {"AM", "Amazonas"}, {"BA", "Bahia"},
    {"CE", "Ceará"}, {"DF", "Distrito Federal"}, {"ES", "Espírito Santo"}, {"GO", "Goiás"},
    {"MA", "Maranhão"}, {"MT", "Mato Grosso"}, {"MS", "Mato Grosso do Sul"}, {"MG", "Minas Gerais"},
    {"PA", "Pará"}, {"PB", "Paraíba"}, {"PR", "Paraná"}, {"PE", "Pernambuco"}, {"PI", "Piauí"},
    {"RJ", "Rio de Janeiro"}, {"RN", "Rio Grande do Norte"}, {"RS", "Rio Grande do Sul"},
    {"RO", "Rondônia"}, {"RR", "Roraima"}, {"SC", "Santa Catarina"}, {"SP", "São Paulo"},
    {"SE", "Sergipe"}, {"TO", "Tocantins"},
};

// A city tied to its state by code; every uf used in kCities appears in kStates.
struct City
{
    const char *uf;
    // Kept as a string of seven digits whose first two are the state's part of the code, e.g. 31
    // in every MG row and 35 in every SP row.
    const char *id; // IBGE code
    const char *name;
};

// 55 cities from only six states, grouped by state: MG 20, SP 10, RJ 7, ES 7, GO 6, BA 5. A state
// of kStates without a row here has no city in this list.
inline constexpr City kCities[] = {
    {"MG", "3106200", "Belo Horizonte"}, {"MG", "3118601", "Contagem"}, {"MG", "3170206", "Uberlândia"},
    {"MG", "3136702", "Juiz de Fora"}, {"MG", "3143302", "Montes Claros"}, {"MG", "3106705", "Betim"},
    {"MG", "3170107", "Uberaba"}, {"MG", "3127701", "Governador Valadares"}, {"MG", "3131307", "Ipatinga"},
    {"MG", "3122306", "Divinópolis"}, {"MG", "3151800", "Poços de Caldas"}, {"MG", "3167202", "Sete Lagoas"},
    {"MG", "3148004", "Patos de Minas"}, {"MG", "3168606", "Teófilo Otoni"}, {"MG", "3170701", "Varginha"},
    {"MG", "3118304", "Conselheiro Lafaiete"}, {"MG", "3132404", "Itajubá"}, {"MG", "3138203", "Lavras"},
    {"MG", "3162500", "São João del-Rei"}, {"MG", "3104007", "Araxá"},
    {"SP", "3550308", "São Paulo"}, {"SP", "3509502", "Campinas"}, {"SP", "3543402", "Ribeirão Preto"},
    {"SP", "3548500", "Santos"}, {"SP", "3549904", "São José dos Campos"}, {"SP", "3552205", "Sorocaba"},
    {"SP", "3549805", "São José do Rio Preto"}, {"SP", "3516200", "Franca"}, {"SP", "3506003", "Bauru"},
    {"SP", "3538709", "Piracicaba"},
    {"RJ", "3304557", "Rio de Janeiro"}, {"RJ", "3303302", "Niterói"}, {"RJ", "3303906", "Petrópolis"},
    {"RJ", "3301009", "Campos dos Goytacazes"}, {"RJ", "3306305", "Volta Redonda"},
    {"RJ", "3303401", "Nova Friburgo"}, {"RJ", "3304201", "Resende"},
    {"ES", "3205309", "Vitória"}, {"ES", "3205200", "Vila Velha"}, {"ES", "3205002", "Serra"},
    {"ES", "3201308", "Cariacica"}, {"ES", "3201209", "Cachoeiro de Itapemirim"}, {"ES", "3203205", "Linhares"},
    {"ES", "3201506", "Colatina"},
    {"GO", "5208707", "Goiânia"}, {"GO", "5201108", "Anápolis"}, {"GO", "5201405", "Aparecida de Goiânia"},
    {"GO", "5218805", "Rio Verde"}, {"GO", "5205109", "Catalão"}, {"GO", "5211503", "Itumbiara"},
    {"BA", "2927408", "Salvador"}, {"BA", "2910800", "Feira de Santana"}, {"BA", "2933307", "Vitória da Conquista"},
    {"BA", "2913606", "Ilhéus"}, {"BA", "2918407", "Juazeiro"},
};

// Neighbourhood names tied to no city or state, so nothing in this table limits which city one is
// paired with.
inline constexpr const char *kNeighbourhoods[] = {
    "Centro", "Savassi", "Funcionários", "Jardim Botânico", "Santa Efigênia", "São Pedro", "Vila Nova",
    "Boa Viagem", "Jardim Paulista", "Copacabana", "Tijuca", "Praia do Canto", "Setor Bueno", "Pituba",
    "Cidade Nova", "Santa Tereza", "Jardim das Flores", "Bela Vista", "Planalto", "Eldorado", "Santa Mônica",
    "Industrial", "Jardim América", "Vila Operária", "São Cristóvão", "Nossa Senhora de Fátima", "Alvorada",
    "Caiçara", "Pampulha", "Barreiro",
};

// Repeated entries act as weights when an index is drawn evenly: Rua fills three of the seven
// slots, Avenida two, Praça and Travessa one each.
inline constexpr const char *kStreetKinds[] = {"Rua", "Rua", "Rua", "Avenida", "Avenida", "Praça", "Travessa"};

// Street names only, without their kind; the kind is the separate kStreetKinds list.
inline constexpr const char *kStreets[] = {
    "Afonso Pena", "Getúlio Vargas", "Sete de Setembro", "Tiradentes", "Dom Pedro II", "Marechal Deodoro",
    "Santos Dumont", "XV de Novembro", "Amazonas", "Paraná", "São Paulo", "Bahia", "Goiás", "João Pinheiro",
    "Brasil", "Rio Branco", "Duque de Caxias", "Floriano Peixoto", "José Bonifácio", "Olegário Maciel",
    "do Contorno", "Padre Eustáquio", "Cristiano Machado", "Antônio Carlos", "Presidente Juscelino",
    "Barão de Mauá", "Coronel José Dias", "Monsenhor Messias", "Irmã Dulce", "Conceição do Pará",
};

// Repeats weight an even pick as in kStreetKinds: Drogaria and Farmácia take two of the six slots
// each.
inline constexpr const char *kPharmacyKinds[] = {
    "Drogaria", "Drogaria", "Farmácia", "Farmácia", "Drogaria e Perfumaria", "Farmácia de Manipulação",
};

// Fifty pharmacy name parts which, like kStreets, carry no kind; the kind is in kPharmacyKinds.
inline constexpr const char *kPharmacyNames[] = {
    "São José", "Santa Luzia", "Nossa Senhora Aparecida", "Bom Jesus", "Popular", "Vida & Saúde", "Central",
    "Esperança", "Três Irmãos", "Boa Vista", "Santa Mônica", "São Benedito", "Familiar", "Economia",
    "Mais Saúde", "Bem-Estar", "Dom Bosco", "Cristo Rei", "Primavera", "Ipê Amarelo", "Boa Esperança",
    "União", "Progresso", "Avenida", "do Trabalhador", "Farmavida", "Drogacenter", "São Judas Tadeu",
    "Santo Antônio", "Pôr do Sol", "Estrela Guia", "Alegria", "Saúde Total", "Nova Aliança", "Sagrado Coração",
    "Araújo Lima", "Irmãos Gonçalves", "Menino Jesus", "Vitória", "Horizonte", "São Sebastião", "Santa Rita",
    "Fé em Deus", "Bom Preço", "Preço Baixo", "Droga Lima", "Farmalar", "Pague Pouco", "Ponto da Saúde",
    "Conceição",
};

// Each suffix begins with a space, so it can be appended straight to a name; " Ltda" appears
// twice, which weights it like the repeats above.
inline constexpr const char *kCompanySuffixes[] = {" Ltda", " Ltda", " Ltda - ME", " EIRELI", " ME", " S.A."};

// Only four entries.
inline constexpr const char *kPeople[] = {
    "João Antônio Ribeiro", "Mariana Conceição Alves", "José Luís Gonçalves", "Ana Cláudia Araújo",
};

// Thirty upper-case stems. Replacing %1 in a form from kMakerForms with a stem gives a maker name,
// e.g. AURORA in "LABORATÓRIO %1" gives LABORATÓRIO AURORA, so 30 stems and 8 forms allow 240
// names.
inline constexpr const char *kMakerStems[] = {
    "AURORA", "VALE VERDE", "SÃO LUCAS", "SANTA CLARA", "HORIZONTE", "IPÊ", "JEQUITIBÁ", "ARAUCÁRIA",
    "CERRADO", "SERRA AZUL", "TOCANTINS", "ARAGUAIA", "GUANABARA", "ITATIAIA", "MANTIQUEIRA", "PANTANAL",
    "PIRACICABA", "CRUZEIRO DO SUL", "BOA SAÚDE", "CATEDRAL", "PRIMAVERA", "ALVORADA", "MINAS", "PAULISTA",
    "CAPIXABA", "BANDEIRANTES", "SÃO FRANCISCO", "ESTRELA", "CONFIANÇA", "HARMONIA",
};

// %1 stands for the stem.
inline constexpr const char *kMakerForms[] = {
    "%1 FARMACÊUTICA", "LABORATÓRIO %1", "%1 GENÉRICOS", "INDÚSTRIA QUÍMICA %1", "%1 BIOTECNOLOGIA",
    "%1 FÁRMACOS", "LABORATÓRIOS %1", "%1 COSMÉTICOS",
};

// Display names in the same order as the Category enum below, so a Category value, or the int
// category of Drug and Good, is a position here; both have 13 entries.
inline constexpr const char *kCategories[] = {
    "Genérico", "Similar", "Referência", "Medicamento Isento de Prescrição", "Perfumaria", "Higiene Pessoal",
    "Dermocosméticos", "Material Hospitalar", "Suplementos e Vitaminas", "Fitoterápicos",
    "Controlados (Portaria 344)", "Infantil", "Correlatos",
};
// Enumerators start at 0 and follow kCategories one to one, e.g. Controlado is 10, the value
// kDrugs uses for controlled substances.
enum Category { Generico, Similar, Referencia, Mip, Perfumaria, Higiene, Dermo, Hospitalar, Vitaminas, Fito, Controlado, Infantil, Correlatos };

// Twenty therapeutic groups at positions 0 to 19, which the group fields of Drug and Good refer
// to; e.g. 2 is Antibióticos for AMOXICILINA and 18 is Material Médico-Hospitalar for SERINGA
// DESCARTÁVEL.
inline constexpr const char *kGroups[] = {
    "Analgésicos e Antitérmicos", "Anti-inflamatórios", "Antibióticos", "Anti-hipertensivos", "Antidiabéticos",
    "Antidepressivos e Ansiolíticos", "Anticoncepcionais e Hormônios", "Antialérgicos", "Antifúngicos",
    "Antiparasitários", "Aparelho Digestivo", "Vitaminas e Minerais", "Dermatológicos", "Aparelho Respiratório",
    "Cardiovasculares", "Neurológicos", "Oftálmicos", "Higiene e Beleza", "Material Médico-Hospitalar",
    "Urológicos",
};

// Form letters: C comprimido, R comprimido revestido, K cápsula, S gotas,
// X xarope, U suspensão, M creme, P pomada, G gel, I injetável, A aerossol,
// V colírio.
struct Drug
{
    // Upper-case active ingredient, with + joining the substances of a combination.
    const char *ingredient;
    // Position in kGroups.
    int group;
    // May be empty, as for COMPLEXO B; doses of a combination are joined with + in the same order
    // as the ingredients, e.g. 500MG+125MG.
    const char *strengths; // separated by ','
    // One letter per form, from the letter key above, e.g. "CSI" stands for comprimido, gotas and
    // injetável.
    const char *forms;
    // Lower bound of the price range; in every entry of kDrugs it is below priceMax.
    int priceMin; // reais
    // Upper bound, e.g. 3 to 18 for DIPIRONA SÓDICA.
    int priceMax;
    // Any other value is a fixed Category: 10 marks controlled drugs, 3 over-the-counter ones, 8
    // vitamins, 9 herbal ones, and 6 files MINOXIDIL as a dermocosmetic.
    int category; // -1: generic, similar or reference at random
};

// Rows are not sorted by group: PREDNISONA and the rows after it return to groups already used
// above, so the drugs of one group are found only by going through the whole array.
inline constexpr Drug kDrugs[] = {
    {"DIPIRONA SÓDICA", 0, "500MG,1G", "CSI", 3, 18, -1},
    {"PARACETAMOL", 0, "500MG,750MG", "CSU", 3, 16, -1},
    {"IBUPROFENO", 1, "200MG,400MG,600MG", "RKS", 5, 25, -1},
    {"ÁCIDO ACETILSALICÍLICO", 0, "100MG,500MG", "C", 2, 12, -1},
    {"DICLOFENACO SÓDICO", 1, "50MG,75MG", "RGI", 4, 22, -1},
    {"NIMESULIDA", 1, "100MG", "CSG", 4, 20, -1},
    {"CETOPROFENO", 1, "100MG,150MG", "RGI", 8, 35, -1},
    {"AMOXICILINA", 2, "500MG,875MG", "KUR", 10, 45, -1},
    {"AMOXICILINA + CLAVULANATO DE POTÁSSIO", 2, "500MG+125MG,875MG+125MG", "RU", 30, 95, -1},
    {"AZITROMICINA", 2, "500MG", "RU", 12, 48, -1},
    {"CEFALEXINA", 2, "500MG", "KU", 14, 52, -1},
    {"CIPROFLOXACINO", 2, "500MG", "R", 12, 46, -1},
    {"SULFAMETOXAZOL + TRIMETOPRIMA", 2, "400MG+80MG,800MG+160MG", "CU", 6, 24, -1},
    {"LOSARTANA POTÁSSICA", 3, "25MG,50MG,100MG", "R", 6, 38, -1},
    {"CAPTOPRIL", 3, "25MG,50MG", "C", 3, 15, -1},
    {"ENALAPRIL", 3, "10MG,20MG", "C", 4, 22, -1},
    {"ANLODIPINO", 3, "5MG,10MG", "C", 5, 30, -1},
    {"HIDROCLOROTIAZIDA", 3, "25MG,50MG", "C", 3, 12, -1},
    {"ATENOLOL", 3, "25MG,50MG,100MG", "C", 4, 20, -1},
    {"VALSARTANA", 3, "80MG,160MG,320MG", "R", 25, 120, -1},
    {"OLMESARTANA MEDOXOMILA", 3, "20MG,40MG", "R", 30, 110, -1},
    {"CLORIDRATO DE METFORMINA", 4, "500MG,850MG,1G", "RC", 5, 28, -1},
    {"GLIBENCLAMIDA", 4, "5MG", "C", 3, 12, -1},
    {"GLICLAZIDA", 4, "30MG,60MG", "C", 12, 45, -1},
    {"SITAGLIPTINA", 4, "50MG,100MG", "R", 80, 190, -1},
    {"CLORIDRATO DE SERTRALINA", 5, "50MG,100MG", "R", 15, 80, -1},
    {"CLORIDRATO DE FLUOXETINA", 5, "20MG", "KS", 8, 40, -1},
    {"OXALATO DE ESCITALOPRAM", 5, "10MG,20MG", "RS", 20, 95, -1},
    {"CLONAZEPAM", 5, "0,5MG,2MG", "CS", 5, 25, 10},
    {"ALPRAZOLAM", 5, "0,5MG,1MG", "C", 8, 35, 10},
    {"BUPROPIONA", 5, "150MG", "R", 40, 130, 10},
    {"ETINILESTRADIOL + LEVONORGESTREL", 6, "0,03MG+0,15MG", "R", 6, 30, -1},
    {"DESOGESTREL", 6, "0,075MG", "R", 12, 45, -1},
    {"LEVOTIROXINA SÓDICA", 6, "25MCG,50MCG,75MCG,100MCG", "C", 8, 30, -1},
    {"LORATADINA", 7, "10MG", "CX", 5, 25, -1},
    {"DESLORATADINA", 7, "5MG", "RX", 15, 55, -1},
    {"MALEATO DE DEXCLORFENIRAMINA", 7, "2MG", "CXM", 4, 20, -1},
    {"CLORIDRATO DE FEXOFENADINA", 7, "120MG,180MG", "R", 20, 70, -1},
    {"FLUCONAZOL", 8, "150MG", "K", 5, 30, -1},
    {"CETOCONAZOL", 8, "200MG,20MG/G", "CM", 6, 32, -1},
    {"NITRATO DE MICONAZOL", 8, "20MG/G", "MG", 8, 28, -1},
    {"CLORIDRATO DE TERBINAFINA", 8, "250MG,10MG/G", "CM", 15, 60, -1},
    {"ALBENDAZOL", 9, "400MG", "CU", 4, 18, -1},
    {"IVERMECTINA", 9, "6MG", "C", 6, 28, -1},
    {"METRONIDAZOL", 9, "250MG,400MG", "CU", 5, 24, -1},
    {"OMEPRAZOL", 10, "20MG,40MG", "K", 6, 35, -1},
    {"PANTOPRAZOL", 10, "20MG,40MG", "R", 10, 60, -1},
    {"DOMPERIDONA", 10, "10MG", "CU", 6, 26, -1},
    {"BROMOPRIDA", 10, "10MG", "KS", 5, 20, -1},
    {"SIMETICONA", 10, "40MG,75MG/ML", "CS", 3, 16, 3},
    {"BUTILBROMETO DE ESCOPOLAMINA", 10, "10MG", "RSI", 6, 28, -1},
    {"CLORIDRATO DE ONDANSETRONA", 10, "4MG,8MG", "RI", 15, 65, -1},
    {"SULFATO FERROSO", 11, "40MG", "CS", 3, 12, 8},
    {"ÁCIDO FÓLICO", 11, "5MG", "C", 2, 10, 8},
    {"ÁCIDO ASCÓRBICO (VITAMINA C)", 11, "500MG,1G", "CS", 5, 30, 8},
    {"COLECALCIFEROL (VITAMINA D3)", 11, "1.000UI,7.000UI,50.000UI", "KS", 12, 55, 8},
    {"COMPLEXO B", 11, "", "CSX", 4, 20, 8},
    {"CARBONATO DE CÁLCIO + VITAMINA D", 11, "500MG+400UI,600MG+400UI", "R", 12, 45, 8},
    {"SULFADIAZINA DE PRATA", 12, "10MG/G", "M", 10, 35, -1},
    {"NEOMICINA + BACITRACINA", 12, "5MG/G+250UI/G", "P", 6, 20, -1},
    {"BETAMETASONA", 12, "0,5MG/G,1MG/G", "MPI", 8, 40, -1},
    {"ACICLOVIR", 12, "200MG,50MG/G", "CM", 6, 30, -1},
    {"PERMETRINA", 12, "10MG/ML,50MG/G", "MS", 10, 28, -1},
    {"MINOXIDIL", 12, "50MG/ML", "S", 40, 110, 6},
    {"SALBUTAMOL", 13, "100MCG/DOSE", "A", 12, 35, -1},
    {"BUDESONIDA", 13, "32MCG,50MCG", "A", 25, 80, -1},
    {"MONTELUCASTE DE SÓDIO", 13, "4MG,5MG,10MG", "R", 30, 110, -1},
    {"CLORIDRATO DE AMBROXOL", 13, "15MG/5ML,30MG/5ML", "XS", 6, 25, -1},
    {"ACETILCISTEÍNA", 13, "600MG,20MG/ML", "XC", 10, 40, -1},
    {"CLORIDRATO DE PROPRANOLOL", 14, "10MG,40MG", "C", 3, 14, -1},
    {"CARVEDILOL", 14, "3,125MG,6,25MG,12,5MG,25MG", "C", 8, 45, -1},
    {"ESPIRONOLACTONA", 14, "25MG,100MG", "R", 8, 40, -1},
    {"FUROSEMIDA", 14, "40MG", "CI", 3, 14, -1},
    {"SINVASTATINA", 14, "10MG,20MG,40MG", "R", 5, 35, -1},
    {"ATORVASTATINA CÁLCICA", 14, "10MG,20MG,40MG,80MG", "R", 15, 90, -1},
    {"ROSUVASTATINA CÁLCICA", 14, "10MG,20MG", "R", 20, 110, -1},
    {"CLOPIDOGREL", 14, "75MG", "R", 15, 70, -1},
    {"VARFARINA SÓDICA", 14, "5MG", "C", 8, 25, -1},
    {"CARBAMAZEPINA", 15, "200MG,400MG", "CU", 6, 30, 10},
    {"ÁCIDO VALPROICO", 15, "250MG,500MG", "KX", 15, 60, 10},
    {"GABAPENTINA", 15, "300MG,400MG", "K", 20, 90, 10},
    {"PREGABALINA", 15, "75MG,150MG", "K", 30, 140, 10},
    {"CLORIDRATO DE DONEPEZILA", 15, "5MG,10MG", "R", 40, 150, 10},
    {"CLORIDRATO DE TRAMADOL", 15, "50MG,100MG/ML", "KS", 15, 55, 10},
    {"CICLOBENZAPRINA", 15, "5MG,10MG", "R", 10, 40, -1},
    {"CLORIDRATO DE NAFAZOLINA", 16, "0,5MG/ML", "V", 4, 14, 3},
    {"TOBRAMICINA", 16, "3MG/ML", "V", 15, 45, -1},
    {"DEXAMETASONA", 16, "1MG/ML,4MG", "VCM", 6, 30, -1},
    {"CARBOXIMETILCELULOSE SÓDICA", 16, "5MG/ML", "V", 20, 50, 3},
    {"CLORIDRATO DE TANSULOSINA", 19, "0,4MG", "K", 25, 90, -1},
    {"FINASTERIDA", 19, "1MG,5MG", "R", 15, 70, -1},
    {"CITRATO DE SILDENAFILA", 19, "25MG,50MG,100MG", "R", 10, 80, -1},
    {"TADALAFILA", 19, "5MG,20MG", "R", 20, 120, -1},
    {"PREDNISONA", 1, "5MG,20MG", "C", 4, 20, -1},
    {"PREDNISOLONA", 1, "3MG/ML,20MG", "SC", 8, 32, -1},
    {"HIDROCORTISONA", 12, "10MG/G", "M", 8, 25, -1},
    {"ORFENADRINA + DIPIRONA + CAFEÍNA", 0, "35MG+300MG+50MG", "C", 8, 28, 3},
    {"PARACETAMOL + CODEÍNA", 0, "500MG+30MG", "C", 20, 60, 10},
    {"ESCINA + DIETILAMINA", 12, "10MG/G", "G", 20, 45, 3},
    {"GUACO (MIKANIA GLOMERATA)", 13, "", "X", 8, 22, 9},
    {"GINKGO BILOBA", 15, "80MG,120MG", "R", 15, 60, 9},
    {"PASSIFLORA INCARNATA", 5, "", "CS", 12, 40, 9},
};

// Personal-care and hospital goods: name, group, variants (','), category,
// price range.
struct Good
{
    // Upper-case product name, without size or pack.
    const char *name;
    // Position in kGroups; goods use only 11, 17 and 18.
    int group;
    // Comma-separated variants, each a scent, size or pack, e.g. ERVA-DOCE 90G.
    const char *variants;
    // A fixed Category value per entry; unlike Drug, no entry uses -1.
    int category;
    // Whole reais, below priceMax in every entry. Here the price pair comes after category, in the
    // opposite order to Drug, which matters for the positional initialisers below.
    int priceMin;
    int priceMax;
};

// Initialisers follow the field order of Good, so the first number is the group, the second the
// category and the last two the price range, e.g. SERINGA DESCARTÁVEL has group 18, category 7 and
// costs 1 to 3.
inline constexpr Good kGoods[] = {
    {"SABONETE EM BARRA", 17, "ERVA-DOCE 90G,LAVANDA 90G,ALGODÃO 85G,AVEIA 90G", 5, 1, 6},
    {"SABONETE LÍQUIDO", 17, "ERVA-DOCE 250ML,NEUTRO 250ML,ANTIBACTERIANO 250ML", 5, 6, 18},
    {"SHAMPOO ANTICASPA", 17, "200ML,400ML", 4, 10, 35},
    {"CONDICIONADOR HIDRATAÇÃO", 17, "200ML,400ML", 4, 10, 30},
    {"CREME DENTAL COM FLÚOR", 17, "70G,90G,180G", 5, 3, 12},
    {"ESCOVA DENTAL", 17, "MACIA,MÉDIA,INFANTIL", 5, 4, 20},
    {"FIO DENTAL", 17, "50M,100M", 5, 4, 15},
    {"ENXAGUANTE BUCAL", 17, "250ML,500ML", 5, 8, 30},
    {"DESODORANTE AEROSSOL", 17, "150ML MASCULINO,150ML FEMININO", 4, 9, 22},
    {"PROTETOR SOLAR FPS 30", 17, "120ML,200ML", 6, 25, 80},
    {"PROTETOR SOLAR FPS 50", 17, "120ML,200ML,FACIAL 50G", 6, 30, 110},
    {"HIDRATANTE CORPORAL", 17, "200ML,400ML", 6, 12, 45},
    {"FRALDA INFANTIL", 17, "P C/ 30,M C/ 28,G C/ 24,XG C/ 20,XXG C/ 18", 11, 25, 70},
    {"FRALDA GERIÁTRICA", 18, "M C/ 8,G C/ 8,XG C/ 7", 12, 25, 60},
    {"ABSORVENTE COM ABAS", 17, "C/ 8,C/ 16,NOTURNO C/ 8", 5, 4, 14},
    {"LENÇO UMEDECIDO", 17, "C/ 48,C/ 96", 11, 8, 22},
    {"ALGODÃO HIDRÓFILO", 18, "25G,50G,500G", 7, 2, 25},
    {"CURATIVO ADESIVO", 18, "C/ 10,C/ 35,TRANSPARENTE C/ 40", 7, 3, 15},
    {"ESPARADRAPO IMPERMEÁVEL", 18, "10CM X 4,5M,2,5CM X 4,5M", 7, 5, 15},
    {"GAZE ESTÉRIL 7,5 X 7,5CM", 18, "C/ 10,PCT C/ 500", 7, 2, 40},
    {"SERINGA DESCARTÁVEL", 18, "3ML,5ML,10ML,20ML", 7, 1, 3},
    {"AGULHA HIPODÉRMICA", 18, "25 X 7,30 X 8,40 X 12", 7, 1, 2},
    {"LUVA DE PROCEDIMENTO", 18, "P C/ 100,M C/ 100,G C/ 100", 7, 25, 45},
    {"TERMÔMETRO CLÍNICO DIGITAL", 18, "PONTA FLEXÍVEL,PONTA RÍGIDA", 12, 15, 40},
    {"MÁSCARA DESCARTÁVEL TRIPLA", 18, "C/ 50", 7, 10, 30},
    {"ÁLCOOL EM GEL 70%", 18, "60G,500G,1KG", 12, 5, 25},
    {"SORO FISIOLÓGICO 0,9%", 18, "100ML,250ML,500ML", 7, 3, 12},
    {"REPELENTE LOÇÃO", 17, "100ML,200ML", 4, 12, 35},
    {"PRESERVATIVO LUBRIFICADO", 17, "C/ 3,C/ 6", 12, 4, 18},
    {"SUPLEMENTO MULTIVITAMÍNICO A-Z", 11, "C/ 30,C/ 60", 8, 20, 60},
    {"ÔMEGA 3 1000MG", 11, "C/ 60,C/ 120", 8, 25, 80},
    {"COLÁGENO HIDROLISADO", 11, "PÓ 250G,C/ 120", 8, 30, 90},
    {"TESTE DE GRAVIDEZ", 18, "TIRA,CANETA", 12, 8, 25},
    {"TIRAS PARA GLICEMIA", 18, "C/ 50,C/ 100", 12, 40, 120},
};

// Forty upper-case syllables for building invented brand names; none of them carries a meaning of
// its own.
inline constexpr const char *kSyllables[] = {
    "FLO", "NAX", "DOR", "VI", "TA", "MEL", "CAL", "ZEN", "PRO", "LIN", "VEX", "SED", "ALI", "BRA", "COR",
    "FEN", "GEL", "LU", "MO", "NER", "PAN", "QUI", "ROS", "TRI", "URE", "VAL", "XA", "ZOL", "DIA", "FAR",
    "GRI", "HE", "LO", "MI", "NO", "RA", "SAL", "TEO", "VA", "CLA",
};

// Endings for those brand names, upper case like the syllables; three of the twelve entries are
// empty.
inline constexpr const char *kBrandEndings[] = {"", "", "", "X", "L", "N", "FORT", "MAX", "PLUS", "DUO", "GEN", "TRAT"};

// Eighteen promotion titles, in natural case.
inline constexpr const char *kPromotionThemes[] = {
    "Ofertas do Mês", "Semana da Saúde", "Inverno sem Gripe", "Verão Protegido", "Campanha Genéricos",
    "Queima de Estoque", "Leve Mais, Pague Menos", "Especial Farmácia Popular", "Mês do Coração",
    "Cuidado Diário", "Saúde da Mulher", "Saúde do Homem", "Volta às Aulas", "Dia das Mães",
    "Feira Virtual", "Aniversário da Distribuidora", "Semana do Consumidor", "Black Friday Farma",
};

// Fourteen combo and kit titles; this table ties none of them to particular products.
inline constexpr const char *kComboThemes[] = {
    "Combo Gripe e Resfriado", "Kit Hipertensão", "Combo Verão Protetor Solar", "Kit Primeiros Socorros",
    "Combo Dor e Febre", "Kit Bebê", "Combo Higiene Bucal", "Kit Diabetes", "Combo Vitaminas",
    "Kit Cuidados com a Pele", "Combo Alergia", "Kit Farmácia Básica", "Combo Estômago", "Kit Curativos",
};

// Eight rows, each a name plus a one-letter payment condition; only Tabela à Vista and Tabela
// Balcão à Vista carry V.
inline constexpr const char *kPriceTables[][2] = {
    // name, payment condition: "P" a prazo, "V" a vista
    {"Tabela Padrão", "P"},
    {"Tabela à Vista", "V"},
    {"Tabela 30/60/90 Dias", "P"},
    {"Redes e Associativismo", "P"},
    {"Tabela Genéricos Especial", "P"},
    {"Tabela Hospitalar", "P"},
    {"Tabela Nordeste", "P"},
    {"Tabela Balcão à Vista", "V"},
};

} // namespace quorvel::demo::names
