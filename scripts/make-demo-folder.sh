#!/usr/bin/env bash
# Prepares a demo installation folder: company file, empty database and the
# installation settings of the reference server.
# A third argument (or QUORVEL_UPDATE_PUBLIC_KEY) is the public key that the
# reference server prints for signing program updates; it goes into
# [Atualizacao] ChavePublica, replacing an earlier one.
# The fourth argument is the reference server's port (8210 by default); an
# existing Config.ini is pointed at it.
set -euo pipefail
BUILD=$1
DEMO=$2
UPDATE_KEY=${3:-${QUORVEL_UPDATE_PUBLIC_KEY:-}}
PORT=${4:-8210}
case "$PORT" in
  ''|*[!0-9]*) echo "porta inválida: $PORT" >&2; exit 2 ;;
esac
mkdir -p "$DEMO/db" "$DEMO/logo"
[ -f "$DEMO/db/config.txt" ] || printf 'Brenvale\r\n' > "$DEMO/db/config.txt"
cp -f "$BUILD/DB_NOVO.FBD" "$DEMO/DB_NOVO.FBD"
# The demo user of the reference server, so the first start synchronises.
[ -f "$DEMO/db/DB.FBD" ] || "$BUILD/quorvel-mkdb" "$DEMO/db/DB.FBD" --user 0000000001 --connection Externa
if [ ! -f "$DEMO/Config.ini" ]; then
  umask 077
  cat > "$DEMO/Config.ini" <<INI
[Conexao]
DiretorioUrl=http://127.0.0.1:$PORT
DiretorioUsuario=quorveldiretorio
DiretorioSenha=tarvox
ApiUsuario=quorvelapiclient
ApiSenha=s3nh4-api-quorvel-demo-24

[Banco]
Senha=

[Catalogo]
Imagens=http://127.0.0.1:$PORT/imagens/produto/
INI
fi
sed -i "s|^DiretorioUrl=http://127\.0\.0\.1:[0-9]*\$|DiretorioUrl=http://127.0.0.1:$PORT|" "$DEMO/Config.ini"
# The reference server draws the product pictures.
if ! grep -q '^\[Catalogo\]' "$DEMO/Config.ini"; then
  printf '\n[Catalogo]\nImagens=http://127.0.0.1:%s/imagens/produto/\n' "$PORT" >> "$DEMO/Config.ini"
fi
sed -i "s|^Imagens=http://127\.0\.0\.1:[0-9]*/|Imagens=http://127.0.0.1:$PORT/|" "$DEMO/Config.ini"
if [ -n "$UPDATE_KEY" ]; then
  case "$UPDATE_KEY" in
    *[!A-Za-z0-9+/=]*) echo "chave pública inválida: $UPDATE_KEY" >&2; exit 2 ;;
  esac
  if grep -q '^ChavePublica=' "$DEMO/Config.ini"; then
    sed -i "s|^ChavePublica=.*|ChavePublica=$UPDATE_KEY|" "$DEMO/Config.ini"
  else
    printf '\n[Atualizacao]\nChavePublica=%s\n' "$UPDATE_KEY" >> "$DEMO/Config.ini"
  fi
fi
