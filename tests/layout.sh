# Fails, listing them, on the lines of kit/ that break its layout: a room may include only the
# rooms below it, in this order from the top, and only the platform's Fd closes a descriptor.
# Usage: sh layout.sh SOURCE_DIR
cd "$1/kit" || exit 2
rooms="cmd export prep judge store record problems sandbox base"
status=0
below=$rooms
for room in $rooms; do
  below=${below#"$room"}
  below=${below# }
  [ -d "$room" ] || { echo "no room kit/$room" >&2; exit 2; }
  allowed="$room"
  for r in $below; do allowed="$allowed|$r"; done
  bad=$(grep -rnE '#include "[a-z_]+/' "$room" | grep -vE "#include \"($allowed)/")
  if [ -n "$bad" ]; then
    echo "kit/$room includes a room above it:"
    echo "$bad"
    status=1
  fi
done
# The search must see the rooms' includes at all, or it proves nothing.
grep -rqE '#include "sandbox/' judge || { echo "no include between rooms found: the search is off" >&2; exit 2; }
closes=$(grep -rnE '(^|[^a-zA-Z0-9_.:>])close\(' --include=*.cc --include=*.h .)
if [ -n "$closes" ]; then
  echo "descriptors closed outside the platform's Fd:"
  echo "$closes"
  status=1
fi
exit $status
