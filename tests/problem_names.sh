# Fails, listing them, on the lines of kit/ outside kit/problems/ that name a problem: the
# catalogue is the one place that knows the problems, and everything else looks them up.
# Usage: sh problem_names.sh SOURCE_DIR
cd "$1" || exit 2
names='prodpow|meetgrid|meet|agrum|titra'
# The catalogue itself must be seen to name them, or the search is not looking at all.
if ! grep -rqiwE "$names" kit/problems; then
  echo "no problem named in kit/problems/: the search finds nothing" >&2
  exit 2
fi
found=$(grep -rniwE "$names" kit | grep -v '^kit/problems/')
if [ -n "$found" ]; then
  echo "problems named outside kit/problems/:"
  echo "$found"
  exit 1
fi
