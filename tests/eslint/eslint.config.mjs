// ESLint's recommended rules for the page's JavaScript (web/), read by
// tests/eslint.sh, which copies this file beside its own install of ESLint
// in build/, where the imports below are found.
//
// The page's scripts are joined into one script (tools/embed.py), so a name
// declared at the top of one is used in another: each file is told the
// top-level names of the others, and a top-level name it does not use
// itself is not taken for unused. The core's script (core.js) is the
// worker's too, with a worker's globals.
import fs from 'node:fs';
import path from 'node:path';
import js from '@eslint/js';
import globals from 'globals';

const root = process.cwd();
const pageFiles = fs.readdirSync(path.join(root, 'web'), { recursive: true })
  .map((name) => path.posix.join('web', name.split(path.sep).join('/')))
  .filter((name) => name.endsWith('.js'));

// Each top-level name, and whether another file may assign it (let, var).
const declared = /^(?:async\s+)?(function\*?|const|let|var|class)\s+([\w$]+)/gm;
const topLevelNames = (file) => [...fs.readFileSync(path.join(root, file), 'utf8').matchAll(declared)]
  .map((match) => [match[2], match[1] === 'let' || match[1] === 'var' ? 'writable' : 'readonly']);
const isModule = (file) => /^(?:import|export)\s/m.test(fs.readFileSync(path.join(root, file), 'utf8'));

const shared = (file) => Object.fromEntries(pageFiles.filter((other) => other !== file)
  .flatMap(topLevelNames));

export default [
  js.configs.recommended,
  ...pageFiles.map((file) => ({
    files: [file],
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: isModule(file) ? 'module' : 'script',
      globals: { ...globals.browser, ...(isModule(file) ? {} : shared(file)) },
    },
    rules: isModule(file) ? {} : { 'no-unused-vars': ['error', { vars: 'local' }] },
  })),
  {
    files: ['web/**/core.js'],
    languageOptions: { globals: { ...globals.worker, ...shared('web/page/core.js') } },
  },
];
