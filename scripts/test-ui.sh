#!/usr/bin/env bash
# Lints the front end (ESLint), builds it and runs its unit tests (Vitest)
# and browser tests (Playwright driving the system's Chromium, headless). Screenshots and speed
# figures land in ui/test-results/. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/../ui"

# Dates, numbers and times in the tests are written for this locale and zone.
export LC_ALL=C.UTF-8 TZ=UTC

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi

echo "ui: lint"
npm run lint

echo "ui: build"
npm run build

echo "ui: unit tests"
npx vitest run --config vitest.config.ts

echo "ui: browser tests"
rm -rf test-results
npx vitest run --config vitest.browser.config.ts
