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
bash scripts/make-demo-folder.sh "$BUILD" "$DEMO"
export QUORVEL_HOME="$DEMO"
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --disable-background-networking --disable-component-update --disable-sync --no-first-run"
if [ -x "$BUILD/tools/devserver/quorvel-devserver" ]; then
  "$BUILD/tools/devserver/quorvel-devserver" --port 8210 --scale small --status-step-seconds 60 > "$DEMO/devserver.log" 2>&1 &
  SERVER=$!
  trap 'kill $SERVER 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do grep -q '^listening' "$DEMO/devserver.log" 2>/dev/null && break; sleep 0.1; done
  echo "Servidor de referência em http://127.0.0.1:8210 (log em $DEMO/devserver.log)"
  echo "Usuário de demonstração: 0000000001 (outros acessos em $DEMO/devserver.log)"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$BUILD/quorvel"
else
  echo "Sem tela disponível: executando sob xvfb-run (defina DISPLAY para ver a janela)."
  xvfb-run -a -s "-screen 0 1366x768x24" "$BUILD/quorvel"
fi
