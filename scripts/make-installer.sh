#!/bin/sh
# Makes a self-extracting installer of an install tree (what `cmake --install`
# lays out: bin/, lib/, share/): a POSIX sh stub that names its version in a
# "# FileVersion=" line, which the updater compares with the manifest's,
# followed by a gzip tar of the tree, which the stub unpacks into
# ~/.local/opt/3dtrelk/.
#   scripts/make-installer.sh <install tree> <a.b.c.d> <output .run>
set -eu

if [ "$#" -ne 3 ]; then
  echo "usage: $0 <install tree> <a.b.c.d> <output .run>" >&2
  exit 2
fi
tree=$1
version=$2
output=$3
case "$version" in
  *[!0-9.]* | "" | .* | *. | *..*)
    echo "$0: the version must be four numbers a.b.c.d" >&2
    exit 2 ;;
esac
if [ "$(printf '%s' "$version" | tr -cd . | wc -c)" -ne 3 ]; then
  echo "$0: the version must be four numbers a.b.c.d" >&2
  exit 2
fi
if [ ! -d "$tree" ]; then
  echo "$0: no install tree at $tree" >&2
  exit 2
fi

archive=$(mktemp)
trap 'rm -f "$archive"' EXIT
tar -czf "$archive" -C "$tree" --owner=0 --group=0 --numeric-owner .
{
  cat <<STUB
#!/bin/sh
# 3DTrelk Qor installer
# FileVersion=$version
set -eu
target="\${HOME:?}/.local/opt/3dtrelk"
line=\$(awk '/^__ARCHIVE_FOLLOWS__\$/ { print NR + 1; exit 0 }' "\$0")
mkdir -p "\$target"
tail -n +"\$line" "\$0" | tar -xzf - -C "\$target" --no-same-owner --no-overwrite-dir
exit 0
__ARCHIVE_FOLLOWS__
STUB
  cat "$archive"
} > "$output"
chmod 0755 "$output"
