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

# The sandbox's own tests, one at a time (the processor is emulated, and slow). Left out: the
# run's mountinfo without host paths, which needs a kernel that clones a detached mount (6.1
# clones only those of the caller's namespace, so the program folder is bound as it is there);
# the bundled contest beside a CPU hog, whose verdicts near a CPU limit the emulated processor
# does not keep.
ctest --test-dir "$build" -LE vm -R '^(Sandbox|Isolation|Memory|Uids|Doctor|Unprivileged)\.' \
  -E '^(Isolation\.ProcShowsNoFigureNorPathOfTheHost|Uids\.TheBundledContestBesideAHogScoresAsAlone)$' \
  -j1 --output-on-failure --timeout 300 ||
  fail "the sandbox's tests"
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

# Ended by SIGTERM at any moment of its set-up or its runs, the kit leaves no group.
for delay in 0.1 0.4 1 2; do
  "$kit" grade --problem prodpow --tests "$tests" --wall 60 --time 30 -- /bin/sleep 30 >/dev/null 2>&1 &
  victim=$!
  sleep $delay
  kill -TERM $victim
  wait $victim
  status=$?
  [ $status = 130 ] || [ $status = 143 ] || fail "SIGTERM after $delay s: exit $status"
  [ -z "$(groups_left)" ] || fail "SIGTERM after $delay s left $(groups_left)"
done

if [ "$layout" = fresh ]; then
  # Alone in its group, the kit moves into a leaf of its own there, and back when it ends.
  alone=$cg/alone.scope
  mkdir "$alone"
  out=$(sh -c 'echo $$ >"$1/cgroup.procs" && exec "$0" doctor' "$kit" "$alone" 2>&1)
  case $out in *"the groups in $alone, the kit's own group, with the kit in its leaf $alone/kit-"*) ;;
    *) fail "kit doctor alone in its group: $out" ;; esac
  [ -z "$(groups_left)" ] || fail "left in its own group: $(groups_left)"
  [ -z "$(cat "$alone/cgroup.subtree_control")" ] || fail "controllers left enabled in $alone"
  rmdir "$alone" || fail "the kit's own group is not as it was"

  # An ordinary user with a sub-tree delegated to it (the owner of its group and of the files
  # that move processes and hand controllers down, as systemd's Delegate= makes it): the
  # sandbox holds whole, and the bundled contest is graded as root grades it (with a CPU limit
  # that the emulated processor keeps for the right sources' heaviest tests).
  mine=$cg/nobody.scope
  mkdir "$mine" "$mine/leaf"
  chown 65534:65534 "$mine" "$mine/cgroup.procs" "$mine/cgroup.subtree_control" "$mine/cgroup.threads"
  echo "+memory +pids +cpu" >"$mine/cgroup.subtree_control"
  KIT_TEST_CPU_LIMIT=10 sh -c 'echo $$ >"$1/leaf/cgroup.procs" && exec ctest --test-dir "$0" -R "^(Sandbox.AsAnOrdinaryUser|Unprivileged\.)" \
    -j1 --output-on-failure --timeout 600' "$build" "$mine" || fail "as an ordinary user with a delegated sub-tree"
  [ -z "$(groups_left)" ] || fail "groups left by the ordinary user: $(groups_left)"
  rmdir "$mine/leaf" "$mine"
fi
exit $failed
