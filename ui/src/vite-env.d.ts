// Type declarations of the build tool: CSS and asset imports.
/// <reference types="vite/client" />
