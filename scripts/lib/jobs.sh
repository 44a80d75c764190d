# How many jobs the scripts build and test with; sourced, not run.
#
#   jobs       builds and the Linux tests: one per core, or TOOLMGR_JOBS when it is set
#   wine_jobs  the tests under Wine: at most two. The window's cases run one at a time on a
#              display of their own (RESOURCE_LOCK wine-display, tests/win32/CMakeLists.txt),
#              so two lets one of them run beside one other test program.
jobs=${TOOLMGR_JOBS:-$(nproc)}
case $jobs in
  '' | *[!0-9]* | 0) echo "TOOLMGR_JOBS must be a positive number, not '$jobs'" >&2; exit 2 ;;
esac
wine_jobs=$((jobs < 2 ? jobs : 2))
