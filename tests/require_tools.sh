# Sourced by the tests' scripts, as tests/fixtures/tool_check.h is by their programs:
#   require_tools NAME...
# ends the script where a program named is missing: skipped (status 77, which ctest counts as
# a skip) with its name on a developer's machine, failed under CI=true, where tools/deps.sh
# has installed every one.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 && continue
    if [ "${CI:-}" = true ]; then
      echo "no $tool (under CI=true tools/deps.sh installs it)" >&2
      exit 1
    fi
    echo "no $tool: skipped" >&2
    exit 77
  done
}
