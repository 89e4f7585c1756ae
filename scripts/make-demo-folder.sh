#!/usr/bin/env bash
# Prepares a demo installation folder: company file, empty database and the
# installation settings of the reference server.
set -euo pipefail
BUILD=$1
DEMO=$2
mkdir -p "$DEMO/db" "$DEMO/logo"
[ -f "$DEMO/db/config.txt" ] || printf 'Brenvale\r\n' > "$DEMO/db/config.txt"
cp -f "$BUILD/DB_NOVO.FBD" "$DEMO/DB_NOVO.FBD"
# The demo user of the reference server, so the first start synchronises.
[ -f "$DEMO/db/DB.FBD" ] || "$BUILD/quorvel-mkdb" "$DEMO/db/DB.FBD" --user 0000000001 --connection Externa
if [ ! -f "$DEMO/Config.ini" ]; then
  umask 077
  cat > "$DEMO/Config.ini" <<INI
[Conexao]
DiretorioUrl=http://127.0.0.1:8210
DiretorioUsuario=quorveldiretorio
DiretorioSenha=tarvox
ApiUsuario=quorvelapiclient
ApiSenha=s3nh4-api-quorvel-demo-24

[Banco]
Senha=
INI
fi
