import { copyFileSync, mkdirSync } from 'node:fs'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'

const raiz = dirname(fileURLToPath(import.meta.url))

// The fonts come from their npm packages; they are served under /fonts/ with fixed names, so the
// page build copies them into a public folder of its own instead of letting Vite hash them.
const publico = resolve(raiz, 'node_modules/.sibra-publico')
const fuentes = {
  'space_grotesk_bold.ttf': '@expo-google-fonts/space-grotesk/700Bold/SpaceGrotesk_700Bold.ttf',
  'jetbrains_mono_regular.ttf': '@expo-google-fonts/jetbrains-mono/400Regular/JetBrainsMono_400Regular.ttf',
}
mkdirSync(resolve(publico, 'fonts'), { recursive: true })
for (const [nombre, origen] of Object.entries(fuentes)) {
  copyFileSync(resolve(raiz, 'node_modules', origen), resolve(publico, 'fonts', nombre))
}

export default defineConfig({
  base: '/',
  publicDir: publico,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The host serves a fixed table of eleven files: no preload helper, no CSS files, no extra chunks.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    rollupOptions: {
      input: {
        main: resolve(raiz, 'index.html'),
        isla: resolve(raiz, 'isla.html'),
        correccion: resolve(raiz, 'correccion.html'),
        rescate: resolve(raiz, 'rescate.html'),
        // An entry of its own, so that the build keeps every operation it offers, used or not.
        event: resolve(raiz, 'src/event.js'),
      },
      preserveEntrySignatures: 'strict',
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        manualChunks(id) {
          if (id.endsWith('/src/event.js')) return 'event'
        },
      },
    },
  },
  test: {
    include: ['pruebas/**/*.test.js'],
    testTimeout: 60000,
    hookTimeout: 60000,
    maxWorkers: 2,
  },
})
