#!/usr/bin/env bash
# Installs the built program for one user, or removes it again.
#
#   scripts/install.sh BUILD PREFIX        (make install)
#   scripts/install.sh --uninstall PREFIX  (make uninstall)
#
# PREFIX is ~/.local for `make install`, so no root is needed; a relative
# PREFIX is taken from the current folder. What goes where:
#   PREFIX/lib/vestrano/                the install folder: the program, its
#     vestrano                          solver in its resource folder, and the
#     vestrano-engine-runtime/...       marker that lets the update check
#     .vestrano-install                 replace the folder with a newer version
#   PREFIX/bin/vestrano                 the launcher on the PATH (a link; a file
#                                       of that name that is not our link is
#                                       never replaced nor removed)
#   PREFIX/share/applications/vestrano.desktop            the menu entry
#   PREFIX/share/icons/hicolor/{32x32,128x128,256x256,scalable}/apps/vestrano.*
# Updates replace the install folder alone; the launcher, the menu entry and
# the icons stay valid across them.
set -euo pipefail

usage() {
  echo "uso: scripts/install.sh BUILD PREFIX | scripts/install.sh --uninstall PREFIX" >&2
  exit 2
}

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
marker=".vestrano-install"

# The prefix as an absolute path, so that the menu entry names a launcher the
# desktop can find whatever its current folder (no links are resolved: the
# user's own layout of PREFIX stays as it is).
absolute() {
  [ -n "$1" ] || usage
  realpath -m -s -- "$1"
}

layout() {
  prefix="$(absolute "$1")"
  folder="$prefix/lib/vestrano"
  launcher="$prefix/bin/vestrano"
  launcher_target="../lib/vestrano/vestrano"
  entry="$prefix/share/applications/vestrano.desktop"
  hicolor="$prefix/share/icons/hicolor"
  icon_files=("32x32/apps/vestrano.png" "128x128/apps/vestrano.png" "256x256/apps/vestrano.png"
              "scalable/apps/vestrano.svg")
  icon_sources=("icons/32x32.png" "icons/128x128.png" "icons/128x128@2x.png" "icons/vestrano.svg")
}

# A value of the desktop entry's Exec key: the path alone when it is plain,
# otherwise in double quotes (a path with a space). A path with a character
# that would need escaping there is refused.
exec_value() {
  local path="$1"
  if [[ "$path" =~ ^[A-Za-z0-9/._+-]+$ ]]; then
    printf '%s' "$path"
  elif [[ "$path" =~ [\"\`\$\\] ]]; then
    echo "install.sh: la ruta $path lleva caracteres que el menú no admite" >&2
    return 1
  else
    printf '"%s"' "$path"
  fi
}

# True when the launcher is the link this script makes (even when the
# program it points at has gone).
launcher_is_ours() {
  [ -L "$launcher" ] && [ "$(readlink "$launcher")" = "$launcher_target" ]
}

uninstall_program() {
  layout "$1"
  if [ -e "$folder" ] && [ ! -f "$folder/$marker" ]; then
    echo "install.sh: $folder no es una instalación de Vestrano (le falta $marker); no se toca" >&2
    exit 1
  fi
  rm -rf "$folder"
  if launcher_is_ours; then rm -f "$launcher"; fi
  rm -f "$entry"
  for icon in "${icon_files[@]}"; do rm -f "$hicolor/$icon"; done
  # Leftovers of an update cut short, beside the install folder.
  rm -rf "$prefix/lib/.vestrano.update-"* "$prefix/lib/.vestrano.install-"*
  [ -d "$hicolor" ] && touch "$hicolor"
  echo "Vestrano desinstalado de $prefix"
}

install_program() {
  local build="$1"
  layout "$2"
  local program="$build/bin/vestrano"
  local solver="$build/bin/vestrano-engine-runtime/vestrano-engine"
  for f in "$program" "$solver"; do
    [ -x "$f" ] || { echo "install.sh: falta $f (¿se ha compilado?)" >&2; exit 1; }
  done
  if [ -e "$folder" ] && { [ -L "$folder" ] || [ ! -f "$folder/$marker" ]; }; then
    echo "install.sh: $folder existe y no es una instalación de Vestrano (le falta $marker); no se toca" >&2
    exit 1
  fi
  # Checked before anything is written: a refusal leaves PREFIX as it was.
  if { [ -e "$launcher" ] || [ -L "$launcher" ]; } && ! launcher_is_ours; then
    echo "install.sh: $launcher ya existe y no es el enlace que instala Vestrano; no se toca (quítalo o elige otro PREFIX)" >&2
    exit 1
  fi
  local exec_path
  exec_path="$(exec_value "$launcher")"

  # The new folder is filled beside the old one and takes its place by
  # renames, so a running copy keeps its files until it ends.
  mkdir -p "$prefix/lib"
  local staging
  staging="$(mktemp -d "$prefix/lib/.vestrano.install-XXXXXX")"
  chmod 0755 "$staging"
  install -m 0755 "$program" "$staging/vestrano"
  install -d -m 0755 "$staging/vestrano-engine-runtime"
  install -m 0755 "$solver" "$staging/vestrano-engine-runtime/vestrano-engine"
  strip --strip-debug "$staging/vestrano" "$staging/vestrano-engine-runtime/vestrano-engine"
  echo "Instalado por make install; la comprobación de actualizaciones puede sustituir esta carpeta." \
    > "$staging/$marker"
  chmod 0644 "$staging/$marker"
  if [ -d "$folder" ]; then
    local old="$staging.old"
    mv -T "$folder" "$old"
    mv -T "$staging" "$folder"
    rm -rf "$old"
  else
    mv -T "$staging" "$folder"
  fi

  mkdir -p "$(dirname "$launcher")"
  ln -sfn "$launcher_target" "$launcher"

  local i
  for i in "${!icon_files[@]}"; do
    install -D -m 0644 "$source_dir/${icon_sources[$i]}" "$hicolor/${icon_files[$i]}"
  done
  # A desktop reads the icons again when the theme folder has changed.
  touch "$hicolor"

  mkdir -p "$(dirname "$entry")"
  cat > "$entry.tmp" <<ENTRY
[Desktop Entry]
Type=Application
Name=Vestrano
GenericName=Generador de horarios
Comment=Vestrano — generador de horarios (app de escritorio)
Exec=$exec_path
Icon=vestrano
Terminal=false
Categories=Education;
StartupWMClass=vestrano
ENTRY
  chmod 0644 "$entry.tmp"
  mv -f "$entry.tmp" "$entry"
  echo "Vestrano instalado en $folder; se abre con «vestrano» ($launcher) o desde el menú de aplicaciones"
}

case "${1:-}" in
  --uninstall) [ $# -eq 2 ] || usage; uninstall_program "$2" ;;
  "" | -*) usage ;;
  *) [ $# -eq 2 ] || usage; install_program "$1" "$2" ;;
esac
