#!/usr/bin/env bash
# One check of the installed files (tests/install/CMakeLists.txt).
#
#   install_check.sh CHECK DESTDIR BUILD
#
# install puts BUILD into DESTDIR under /usr; the other checks read what it put there. Exit
# status 77 (a skip) when the check's tool is not installed.
set -euo pipefail
check=$1
destdir=$2
build=$3
usr=$destdir/usr
id=io.toolmgr.toolmgr
icon_sizes=(16 22 24 32 48 64 128 256)
programs=(toolmgr edb toolbox toolicon)

fail() {
  echo "install_check $check: $*" >&2
  exit 1
}
need() {
  command -v "$1" >/dev/null || { echo "install_check $check: skipped: $1 is not installed (scripts/setup installs it)"; exit 77; }
}
# Width and height of a PNG, from its IHDR.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'
}

case $check in
  install)
    rm -rf "$destdir"
    DESTDIR=$destdir cmake --install "$build" --prefix /usr >/dev/null
    ;;

  layout)
    expected=(
      share/applications/toolmgr.desktop
      share/metainfo/$id.metainfo.xml
      share/bash-completion/completions/toolbox
      share/bash-completion/completions/edb
      share/doc/toolmgr/LICENSE
      share/doc/toolmgr/THIRD-PARTY-NOTICES.txt
      share/doc/toolmgr/copyright
      share/doc/toolmgr/changelog.gz
    )
    for p in "${programs[@]}"; do expected+=("bin/$p" "share/man/man1/$p.1.gz"); done
    for s in "${icon_sizes[@]}"; do expected+=("share/icons/hicolor/${s}x$s/apps/toolmgr.png"); done
    for f in "${expected[@]}"; do
      [ -f "$usr/$f" ] || fail "missing $f"
    done
    for p in "${programs[@]}"; do
      [ -x "$usr/bin/$p" ] || fail "bin/$p is not executable"
    done
    # Each icon is drawn at the size its folder says.
    for s in "${icon_sizes[@]}"; do
      got=$(png_size "$usr/share/icons/hicolor/${s}x$s/apps/toolmgr.png")
      [ "$got" = "${s}x$s" ] || fail "the ${s}x$s icon is $got"
    done
    # Nothing else, and nothing outside /usr.
    unexpected=$(cd "$destdir" && find . -type f | sed 's|^\./usr/||' | sort |
                 comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
    [ -z "$unexpected" ] || fail "installed files nobody asked for: $unexpected"
    # The notices name every library a build links.
    for library in "Qt 6" libpng zlib giflib libjpeg-turbo pixman mingw-w64 libstdc++ \
                   "GCC RUNTIME LIBRARY EXCEPTION"; do
      grep -qF "$library" "$usr/share/doc/toolmgr/THIRD-PARTY-NOTICES.txt" ||
        fail "THIRD-PARTY-NOTICES.txt does not name $library"
    done
    ;;

  desktop_entry)
    need desktop-file-validate
    entry=$usr/share/applications/toolmgr.desktop
    desktop-file-validate "$entry" || fail "desktop-file-validate found the above"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "Icon=$icon is not installed"
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$usr/bin/$exec" ] || fail "Exec=$exec is not installed"
    ;;

  appstream)
    need appstreamcli
    metainfo=$usr/share/metainfo/$id.metainfo.xml
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate found the above"
    launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
    [ -f "$usr/share/applications/$launchable" ] || fail "launchable $launchable is not installed"
    ;;

  man_pages)
    need lexgrog
    for p in "${programs[@]}"; do
      page=$usr/share/man/man1/$p.1.gz
      # lexgrog reads the NAME line as mandb does for whatis and apropos.
      whatis=$(lexgrog "$page") || fail "lexgrog finds no NAME line in $p.1"
      [[ $whatis == *": \"$p - "* ]] || fail "$p.1 names something else: $whatis"
      zcat "$page" | grep -q '^\.SH SYNOPSIS$' || fail "$p.1 has no SYNOPSIS"
      zcat "$page" | grep -qx "\\.B $p" || fail "$p.1's SYNOPSIS does not start with $p"
    done
    ;;

  completions)
    [ -f /usr/share/bash-completion/bash_completion ] || need bash-completion
    # The completions offer exactly the commands each program's help lists and, after each
    # command, the options its lines of the help name (with the program's own); toolbox's
    # categories after a command that takes one.
    bash -c '
      set -u
      source /usr/share/bash-completion/bash_completion
      usr=$1 build=$2
      complete_words() {
        COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; COMPREPLY=()
        "_$1" "$1" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort
      }
      # The options every command of a program takes.
      declare -A own_options=([toolbox]="--dir|--wait" [edb]="--password|--password-file|--wait")
      status=0
      for program in toolbox edb; do
        source "$usr/share/bash-completion/completions/$program"
        own=${own_options[$program]}
        offered=$(complete_words "$program" "" | grep -v "^-")
        listed=$(LC_ALL=C "$usr/bin/$program" --help | sed -n "s/^  \([a-z][a-z]*\) .*/\1/p" | sort -u)
        if [ "$offered" != "$listed" ]; then
          echo "$program: completion offers [$offered], --help lists [$listed]" >&2
          status=1
        fi
        for command in $listed; do
          options=$(complete_words "$program" "$command" -- | grep -vxE -- "$own" | sort -u)
          named=$(LC_ALL=C "$usr/bin/$program" --help | grep "^  $command " |
                  grep -oE -- "--[a-z][a-z-]*" | sort -u)
          if [ "$options" != "$named" ]; then
            echo "$program $command: completion offers [$options], --help names [$named]" >&2
            status=1
          fi
        done
      done
      categories=$(complete_words toolbox --dir /tmp remove "")
      [ "$(echo "$categories" | wc -l)" -eq 11 ] || { echo "toolbox remove: [$categories]" >&2; status=1; }
      grep -qx "CPU工具" <<<"$categories" || { echo "no CPU工具 in [$categories]" >&2; status=1; }
      [ "$(complete_words toolbox move 磁 "")" = "" ] || { echo "a category offered for TOOL" >&2; status=1; }
      [ "$(complete_words toolbox move 1 2 --to 磁)" = "磁盘工具" ] || { echo "--to offers no category" >&2; status=1; }
      exit $status
    ' install_check "$usr" "$build" || fail "the completions differ from the programs"
    ;;

  *)
    fail "no such check"
    ;;
esac
