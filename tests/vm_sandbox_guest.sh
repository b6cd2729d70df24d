#!/bin/sh
# Inside the test machine (scripts/vm-test), as root on its cgroup v2 tree: the sandbox's tests
# against the build tree, kit doctor, and the kit's use of the tree (where its groups go,
# that none is left after it, that a kit killed by kill -9 has its groups removed by the next).
#   sh tests/vm_sandbox_guest.sh BUILD fresh|systemd
set -u
build=$1
layout=$2
kit=$build/bin/kit
cg=/sys/fs/cgroup
failed=0
fail() {
  echo "FAIL ($layout): $*"
  failed=1
}
groups_left() { find "$cg" -name 'kit-[0-9]*' -type d; }

# The sandbox's own tests, one at a time (the processor is emulated, and slow).
ctest --test-dir "$build" -LE vm -R '^(Sandbox|Isolation|Memory|Uids|Doctor|Unprivileged)\.' -j1 \
  --output-on-failure --timeout 300 || fail "the sandbox's tests"
[ -z "$(groups_left)" ] || fail "groups left after the tests: $(groups_left)"

case $layout in
  fresh) place="the groups in $cg, the top of the tree" ;;
  systemd) place="the groups in $cg/system.slice/kit-test.scope, the delegated sub-tree whose leaf" ;;
esac
doctor=$("$kit" doctor 2>&1) || fail "kit doctor: exit $?: $doctor"
case $doctor in *"ok   limits over the whole run: cgroup v2 memory, cpu and pids, $place"*) ;;
  *) fail "kit doctor does not say where the groups go: $doctor" ;; esac
[ -z "$(groups_left)" ] || fail "groups left after kit doctor: $(groups_left)"

# A kit killed by kill -9 in the middle of a run leaves its run's group; the next kit removes it.
tests=$(cd "$(dirname "$0")/../examples/prodpow/tests" && pwd)
"$kit" grade --problem prodpow --tests "$tests" --wall 60 --time 30 -- /bin/sleep 30 >/dev/null 2>&1 &
victim=$!
waited=0
while [ -z "$(groups_left)" ] && [ $waited -lt 600 ]; do sleep 0.1; waited=$((waited + 1)); done
left=$(groups_left)
kill -9 $victim
wait $victim 2>/dev/null
sleep 1
if [ -z "$left" ]; then
  fail "no group of the killed kit seen"
else
  "$kit" doctor >/dev/null 2>&1
  [ -z "$(groups_left)" ] || fail "the next kit left the killed kit's groups: $(groups_left)"
fi
exit $failed
