# pass, fail, not_run and finish: how the Windows checks (tests/windows/*.sh) report each check,
# for them and for the scripts that run them. Each sources this file; sourced again, it keeps the
# counts and the mode. A script that runs checks says, after sourcing it, how they are reported:
#
#   checks_begin NAME count   every check counted: pass prints "ok: ...", fail "FAILED: ...", and
#                             finish prints the NOT RUN lines again and "NAME: N passed, N failed,
#                             N not run", then exits non-zero on any failure
#   checks_begin NAME stop    the first failure ends the script: pass says nothing, fail prints
#                             "NAME: ..." on standard error and exits 1
#
# Until checks_begin runs, the checks are counted under the sourcing script's name.
checks_begin() {
  checks_name=$1
  checks_mode=$2
  passed=0
  failed=0
  not_run=0
  not_run_lines=()
  not_run_fails=false
}
pass() {
  passed=$((passed + 1))
  [[ $checks_mode == stop ]] || echo "ok: $*"
}
fail() {
  if [[ $checks_mode == stop ]]; then
    echo "$checks_name: $*" >&2
    exit 1
  fi
  failed=$((failed + 1))
  echo "FAILED: $*"
}
# not_run FAILS WHAT: a part of the run that did not take place; FAILS (true or false) says
# whether that fails the run.
not_run() {
  not_run=$((not_run + 1))
  [[ $1 == false ]] || not_run_fails=true
  shift
  not_run_lines+=("NOT RUN: $*")
  echo "NOT RUN: $*"
}
# The summary, with every NOT RUN line again just above it; exits.
finish() {
  [[ $not_run == 0 ]] || printf '%s\n' "${not_run_lines[@]}"
  echo "$checks_name: $passed passed, $failed failed, $not_run not run"
  [[ $failed == 0 && $not_run_fails == false ]]
  exit
}

[[ -v checks_mode ]] || checks_begin "$(basename "$0" .sh)" count
