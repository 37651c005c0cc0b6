#!/usr/bin/env bash
# Runs one of the page's steps (npm, npx, node) on a Node that the page's tools
# accept: the one on the PATH when it is recent enough, else the project's own
# (scripts/node/, installed by scripts/install-deps.sh), put first on the PATH
# of this command alone. The system's Node is left as it is.
#
#   scripts/with-node.sh COMMAND [ARGS...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/node/node-env.sh"

if [ $# -eq 0 ]; then
  echo "uso: scripts/with-node.sh ORDEN [ARGUMENTOS...]" >&2
  exit 2
fi

if ! found_node_accepted; then
  if ! pinned_node_ready; then
    found="$(found_node_version)"
    echo "Las herramientas de la página necesitan Node ${vestrano_node_accepted}; en el PATH hay ${found:-ninguno}." >&2
    echo "Ejecuta «make deps» (scripts/install-deps.sh), que instala Node $(pinned_node_version) en scripts/node/ sin tocar el del sistema." >&2
    exit 1
  fi
  PATH="$vestrano_pinned_node_bin:$PATH"
  export PATH
fi
exec "$@"
