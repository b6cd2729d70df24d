#!/bin/sh
# scripts/vm-test in one layout of the cgroup v2 tree: the command runs as root in the current
# folder, with its words as given, in the group the layout names, with memory, cpu and pids
# offered there; its standard output, standard error and exit code come back apart.
#   sh tests/vm_test.sh SOURCE_DIR fresh|systemd|scope
# Exits 77 (skipped) when scripts/vm-test says no virtual machine can run here.
set -u
vm_test=$1/scripts/vm-test
layout=$2
case $layout in
  fresh) group=/ ;;
  systemd) group=/system.slice/kit-test.scope/payload ;;
  scope) group=/system.slice/kit-test.scope ;;
  *) echo "unknown layout $layout" >&2; exit 2 ;;
esac

# A folder whose name needs quoting, as the words of the command do.
dir=$(mktemp -d "${TMPDIR:-/tmp}/vm test 'it's.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
script='
echo "cwd=$(pwd)"
echo "uid=$(id -u)"
for word in "$@"; do echo "word=[$word]"; done
cat /proc/self/cgroup
echo "top=$(cat /sys/fs/cgroup/cgroup.controllers)"
echo "own=$(cat "/sys/fs/cgroup$(cut -d: -f3 /proc/self/cgroup)/cgroup.controllers")"
echo "to standard error" >&2
exit 3'
"$vm_test" --layout "$layout" --timeout 300 -- sh -c "$script" sh "two  words" "it's" "" >out 2>err
status=$?
[ "$status" != 77 ] || { cat err; exit 77; }

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
[ "$status" = 3 ] || fail "exit code $status, not the command's 3"
printf 'to standard error\n' | cmp -s - err || fail "standard error is not the command's alone"
expected="cwd=$dir
uid=0
word=[two  words]
word=[it's]
word=[]
0::$group"
printf '%s\n' "$expected" >want
head -n 6 out | cmp -s - want || fail "the folder, the user, the words or the group differ"
for where in top own; do
  line=$(grep "^$where=" out)
  for c in memory cpu pids; do
    case " ${line#*=} " in *" $c "*) ;; *) fail "no $c controller in the $where group" ;; esac
  done
done
if [ "$failed" = 1 ]; then
  echo "--- expected, first lines:"; cat want
  echo "--- standard output:"; cat out
  echo "--- standard error:"; cat err
fi
exit "$failed"
