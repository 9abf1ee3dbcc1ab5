// Lint rules of the front end: the recommended JavaScript and TypeScript sets
// and the rules of React hooks (no refs read or written during render, complete
// effect dependencies), over the sources, the tests and the build configs.
import js from "@eslint/js";
import globals from "globals";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist", "test-results", "node_modules"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  reactHooks.configs.flat["recommended-latest"],
  {
    languageOptions: {
      ecmaVersion: 2022,
      globals: { ...globals.browser, ...globals.node },
    },
    rules: {
      "react-hooks/exhaustive-deps": "error",
    },
  },
);
