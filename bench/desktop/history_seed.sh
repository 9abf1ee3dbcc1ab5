# Sourced by the desktop benches: seed_history BUILD_DIR DIR makes DIR a
# data folder holding the generated history of 10,000 items (prose, code
# and URLs of 50 to 2,000 characters, some images and favourites) with
# consent given, as a past session left it, so a start with --autostart
# stays quiet in the tray. Prints the item counts.
seed_history() {
  local build=$1 dir=$2
  local cli="$build/src/cli/pelta-cli"
  mkdir -p "$dir"
  cp "$("$build/bench/desktop/bench_history_file" 10000)" "$dir/pelta.db"
  "$cli" --data-dir "$dir" call update_settings "{\"settings\":$("$cli" --data-dir "$dir" call get_settings |
    python3 -c 'import json, sys; s = json.load(sys.stdin); s["consentGiven"] = True; s["recordingEnabled"] = True; print(json.dumps(s))')}" >/dev/null
  # (The start-up prune keeps at most 300 images, so a few less remain.)
  echo "history: $("$cli" --data-dir "$dir" call get_counts)"
}
