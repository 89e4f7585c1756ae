#!/usr/bin/env bash
# Installs what is needed, builds, prepares a demo installation folder and
# starts the program on it. Without a display it runs under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD=${QUORVEL_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j "$(nproc)"
DEMO=${QUORVEL_DEMO_DIR:-$PWD/demo}
SERVER_BIN="$BUILD/tools/devserver/quorvel-devserver"
# The reference server signs program updates with a key kept beside the
# build; the demo installation trusts its public key.
UPDATE_KEY=
if [ -x "$SERVER_BIN" ]; then
  UPDATE_KEY=$("$SERVER_BIN" --update-key-file "$BUILD/devserver-update.key" --print-update-key)
fi
# The demo's port: 8210, or the first free one after it when another
# program (another demo, a test run) holds it.
port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
PORT=${QUORVEL_DEMO_PORT:-8210}
while port_busy "$PORT"; do
  PORT=$((PORT + 1))
  if [ "$PORT" -gt 65535 ]; then echo "Nenhuma porta livre para o servidor de referência." >&2; exit 1; fi
done
if [ "$PORT" != "${QUORVEL_DEMO_PORT:-8210}" ]; then
  echo "A porta ${QUORVEL_DEMO_PORT:-8210} está em uso: o servidor de referência usa a porta $PORT."
fi
bash scripts/make-demo-folder.sh "$BUILD" "$DEMO" "$UPDATE_KEY" "$PORT"
export QUORVEL_HOME="$DEMO"
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --disable-background-networking --disable-component-update --disable-sync --no-first-run"
if [ -x "$SERVER_BIN" ]; then
  # QUORVEL_DEVSERVER_ARGS adds options, for example an update to offer:
  # "--update-file PATH --update-version 1.0.0.2" (see quorvel-devserver --help).
  # shellcheck disable=SC2086
  "$SERVER_BIN" --port "$PORT" --scale small --status-step-seconds 60 --update-key-file "$BUILD/devserver-update.key" \
    ${QUORVEL_DEVSERVER_ARGS:-} > "$DEMO/devserver.log" 2>&1 &
  SERVER=$!
  trap 'kill $SERVER 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do grep -q '^listening' "$DEMO/devserver.log" 2>/dev/null && break; sleep 0.1; done
  if ! grep -q '^listening' "$DEMO/devserver.log" 2>/dev/null; then
    echo "O servidor de referência não iniciou na porta $PORT (veja $DEMO/devserver.log)." >&2
    exit 1
  fi
  echo "Servidor de referência em http://127.0.0.1:$PORT (log em $DEMO/devserver.log)"
  echo "Usuário de demonstração: 0000000001 (outros acessos em $DEMO/devserver.log)"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  bash scripts/run-demo-program.sh "$BUILD/quorvel" "$QUORVEL_HOME"
else
  echo "Sem tela disponível: executando sob xvfb-run (defina DISPLAY para ver a janela)."
  xvfb-run -a -s "-screen 0 1366x768x24" bash scripts/run-demo-program.sh "$BUILD/quorvel" "$QUORVEL_HOME"
fi
