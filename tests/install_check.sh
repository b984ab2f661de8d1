#!/bin/sh
# Installs the built project into a temporary DESTDIR and checks what landed
# there. One check per run, so that a missing tool skips only its own check:
#
#   install_check.sh CHECK BUILD_DIR CMAKE CPACK HAS_CLI
#
#   files      every file the install should hold, and nothing else; the
#              MIME package compiles into a type for NSF files
#   desktop    desktop-file-validate on the installed desktop entry
#   appstream  appstreamcli validate --no-net on the installed metainfo
#   manpages   man --warnings on the installed manual pages
#   deb        the Debian package's file list equals the install's
#   lintian    Debian's own checker finds no error in the package
#
# Exit status 77 tells CTest the check was skipped.
set -eu

check=$1 build=$2 cmake=$3 cpack=$4 has_cli=$5

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/chiplore-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

root=$work/root
DESTDIR=$root "$cmake" --install "$build" --prefix /usr >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; fail "cmake --install failed"; }
share=$root/usr/share

# The files a DESTDIR install holds, relative to it, sorted.
installed() { (cd "$root" && find . -type f -o -type l) | sed 's|^\./||' | sort; }

expected() {
  {
    echo usr/bin/chiplore
    echo usr/share/applications/chiplore.desktop
    echo usr/share/icons/hicolor/scalable/apps/chiplore.svg
    for size in 16 22 24 32 48 64 128 256; do
      echo "usr/share/icons/hicolor/${size}x${size}/apps/chiplore.png"
    done
    echo usr/share/metainfo/net.harrowfen.chiplore.metainfo.xml
    echo usr/share/mime/packages/chiplore.xml
    echo usr/share/man/man1/chiplore.1.gz
    echo usr/share/doc/chiplore/copyright
    echo usr/share/doc/chiplore/changelog.gz
    echo usr/libexec/chiplore/chiplore-play
    if [ "$has_cli" = 1 ]; then
      echo usr/bin/chiplore-cli
      echo usr/share/man/man1/chiplore-cli.1.gz
      echo usr/share/bash-completion/completions/chiplore-cli
      echo usr/share/zsh/vendor-completions/_chiplore-cli
    fi
  } | sort
}

# The width and height stored in a PNG's header, as "W H".
png_size() {
  [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ] || return 1
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}

case $check in
files)
  installed >"$work/installed"
  expected >"$work/expected"
  if ! diff -u "$work/expected" "$work/installed"; then
    fail "the install does not hold exactly the expected files (- missing, + unexpected)"
  fi
  [ -x "$root/usr/bin/chiplore" ] || fail "usr/bin/chiplore is not executable"
  version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/chiplore" --version) || fail "the installed chiplore --version failed"
  case $version in "Chiplore "*) ;; *) fail "the installed chiplore --version printed: $version" ;; esac
  # The installed programs find the installed player: the reason a file
  # that is no tune is refused comes from the player itself.
  if [ "$has_cli" = 1 ]; then
    printf 'no tune here' >"$work/not-a-tune.nsf"
    said=$("$root/usr/bin/chiplore-cli" export --output "$work/x.wav" "$work/not-a-tune.nsf" 2>&1) && fail "the installed chiplore-cli exported a file that is no tune"
    case $said in *"not an NSF or NSFe file"*) ;; *) fail "the installed chiplore-cli did not reach the installed player: $said" ;; esac
  fi
  for size in 16 22 24 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/chiplore.png
    got=$(png_size "$png") || fail "$png is not a PNG file"
    [ "$got" = "$size $size" ] || fail "$png is $got pixels, not $size x $size"
  done
  grep -qx 'Exec=chiplore %F' "$share/applications/chiplore.desktop" || fail "desktop entry: no Exec=chiplore %F"
  grep -qx 'MimeType=audio/x-nsf;' "$share/applications/chiplore.desktop" || fail "desktop entry: no MimeType"
  grep -qx 'Icon=chiplore' "$share/applications/chiplore.desktop" || fail "desktop entry: no Icon"
  for page in "$share"/man/man1/*.1.gz; do
    gzip -t "$page" || fail "$page is not a gzip file"
  done
  # The MIME package compiles into a type with the glob and the magic.
  if command -v update-mime-database >/dev/null 2>&1; then
    update-mime-database "$share/mime" || fail "update-mime-database failed"
    type=$share/mime/audio/x-nsf.xml
    [ -f "$type" ] || fail "no audio/x-nsf type after update-mime-database"
    grep -q 'pattern="\*\.nsf"' "$type" || fail "audio/x-nsf has no *.nsf glob"
    grep -q 'NESM' "$share/mime/magic" || fail "the compiled magic holds no NESM"
    # A desktop's own type lookup finds it by content and by name.
    if command -v gio >/dev/null 2>&1; then
      printf 'NESM\032\001\002' >"$work/no-extension"
      printf 'text' >"$work/named.nsf"
      for file in no-extension named.nsf; do
        type=$(XDG_DATA_DIRS="$share:/usr/share" XDG_DATA_HOME="$work/none" \
          gio info -a standard::content-type "$work/$file" | sed -n 's/.*content-type: //p')
        [ "$type" = audio/x-nsf ] || fail "gio finds $file to be '$type', not audio/x-nsf"
      done
    fi
  else
    echo "note: update-mime-database not installed (package shared-mime-info); the MIME package was not compiled"
  fi
  echo "PASS: $(wc -l <"$work/installed") files installed"
  ;;
desktop)
  command -v desktop-file-validate >/dev/null 2>&1 \
    || skip "desktop-file-validate not installed (package desktop-file-utils)"
  desktop-file-validate "$share/applications/chiplore.desktop" || fail "desktop-file-validate"
  echo "PASS: desktop-file-validate"
  ;;
appstream)
  command -v appstreamcli >/dev/null 2>&1 || skip "appstreamcli not installed (package appstream)"
  appstreamcli validate --no-net "$share/metainfo/net.harrowfen.chiplore.metainfo.xml" \
    || fail "appstreamcli validate --no-net"
  echo "PASS: appstreamcli validate --no-net"
  ;;
manpages)
  command -v man >/dev/null 2>&1 || skip "man not installed (package man-db)"
  for page in "$share"/man/man1/*.1.gz; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $page"
    [ -z "$out" ] || { echo "$out"; fail "man --warnings on $page"; }
  done
  echo "PASS: man --warnings"
  ;;
deb)
  command -v dpkg-deb >/dev/null 2>&1 || skip "dpkg-deb not installed (package dpkg)"
  command -v dpkg-shlibdeps >/dev/null 2>&1 || skip "dpkg-shlibdeps not installed (package dpkg-dev)"
  (cd "$build" && "$cpack" -G DEB -B "$work/deb") >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
  set -- "$work"/deb/chiplore_*_amd64.deb
  [ -f "$1" ] || fail "no chiplore_<version>_amd64.deb made: $(ls "$work/deb")"
  deb=$1
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort >"$work/packaged"
  installed >"$work/installed"
  if ! diff -u "$work/installed" "$work/packaged"; then
    fail "the package's files differ from the install's (- only installed, + only packaged)"
  fi
  [ "$(dpkg-deb -f "$deb" Package)" = chiplore ] || fail "package name"
  for library in libqt6widgets6 libgme0 libqt6multimedia6; do
    dpkg-deb -f "$deb" Depends | grep -q "$library" \
      || fail "dependencies do not name $library: $(dpkg-deb -f "$deb" Depends)"
  done
  echo "PASS: $(basename "$deb") holds the $(wc -l <"$work/packaged") installed files"
  echo "Depends: $(dpkg-deb -f "$deb" Depends)"
  ;;
lintian)
  command -v lintian >/dev/null 2>&1 || skip "lintian not installed (package lintian)"
  command -v dpkg-shlibdeps >/dev/null 2>&1 || skip "dpkg-shlibdeps not installed (package dpkg-dev)"
  (cd "$build" && "$cpack" -G DEB -B "$work/deb") >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
  set -- "$work"/deb/chiplore_*_amd64.deb
  [ -f "$1" ] || fail "no chiplore_<version>_amd64.deb made: $(ls "$work/deb")"
  # What lintian says is printed; an error fails the check.
  if lintian --fail-on error "$1" >"$work/lintian.log" 2>&1; then found=0; else found=1; fi
  grep -v 'running with root privileges' "$work/lintian.log" || true
  [ "$found" = 0 ] || fail "lintian finds errors in $(basename "$1")"
  echo "PASS: lintian finds no error in $(basename "$1")"
  ;;
*)
  fail "unknown check $check"
  ;;
esac
