#!/usr/bin/env bash
# The desktop window's timings, measured in the page: how long after start the
# page has loaded, a project_path round trip through the bridge, and get_state
# of the large school. Runs the window probe of a build folder under Xvfb.
#
#   scripts/bench-window.sh [BUILD_DIR]
set -euo pipefail
build="${1:-build-bench}"
probe="$build/bin/vestrano-window-probe"
school_writer="$build/bin/vestrano-bench-school"
if [ ! -x "$probe" ] || [ ! -x "$school_writer" ]; then
  echo "bench-window: $probe or $school_writer missing; build with -DVESTRANO_BENCHMARKS=ON" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/cache" "$work/home"
"$school_writer" "$work/school.vestrano"

cat > "$work/bench.js" <<JS
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const opened = await call("open_project", {path: "$work/school.vestrano"});
if (!opened.ok) return {error: opened.error};
// The page's clock is coarse, so round trips are timed in batches of 100.
const batches = [];
for (let b = 0; b < 20; b++) {
  const t = performance.now();
  for (let i = 0; i < 100; i++) await call("project_path");
  batches.push((performance.now() - t) / 100);
}
const states = [];
let teachers = 0;
for (let i = 0; i < 30; i++) {
  const t = performance.now();
  const r = await call("get_state");
  states.push(performance.now() - t);
  teachers = r.value.teachers.length;
}
return {project_path_ms: median(batches), get_state_ms: median(states), get_state_max_ms: Math.max(...states),
        teachers, navigation_to_load_ms: performance.timing.loadEventEnd - performance.timing.navigationStart};
JS

runs=${RUNS:-5}
for i in $(seq 1 $runs); do
  rm -rf "$work/data"/* "$work/cache"/*
  env XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" HOME="$work/home" NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
    xvfb-run -a -s "-screen 0 1600x1000x24" "$probe" --script "$work/bench.js" 2>/dev/null \
    | grep -E "^(READY|RESULT)" | sed -e "s/^/run $i: /"
done
echo "goals: page loaded <= 1000 ms after start (READY ms=); project_path <= 1 ms median; get_state <= 25 ms median"
