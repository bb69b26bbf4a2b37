// Scenarios that the bridge tests drive; each reports back through the command "informe".
import { aplicacion, invoke, emit, emitTo, listen, ventana } from '/assets/event-prueba00.js';

const q = new URLSearchParams(location.search);
const yo = q.get('yo') ?? '';
const informe = (datos) => invoke('informe', { yo, ...datos });
const resultado = (p) => p.then((valor) => ({ valor }), (error) => ({ error }));
const esperar = (ms) => new Promise((r) => setTimeout(r, ms));

const escenarios = {
  async comandos() {
    const lento = resultado(invoke('lento'));
    const rapido = await invoke('eco', { a: 1, s: 'ñ "x"' });
    const recibido = new Promise((r) => listen('prueba://durante', ({ payload }) => r(payload)));
    await emit('prueba://durante', { n: 7 });
    const evento = await recibido;
    const desconocido = await resultado(invoke('no_existe'));
    const falla = await resultado(invoke('falla'));
    await informe({ paso: 1, rapido, evento, desconocido, falla });
    await informe({ paso: 2, lento: await lento });
  },
  async hostil() {
    listen('prueba://hostil', async ({ payload }) => {
      await emit('prueba://desde-pagina', payload.devolver);
      await informe({ payload, ejecutado: window.__ejecutado === true });
    });
    await invoke('listo');
  },
  temprano() {
    listen('prueba://temprano', ({ payload }) => informe({ payload }));
  },
  async difusion() {
    listen('prueba://todos', ({ payload }) => informe({ payload }));
    listen('prueba://empieza', ({ payload }) => {
      if (payload === yo) emit('prueba://todos', { de: yo });
    });
    await invoke('listo');
  },
  // The sender emits to "isla" and to a label no window has; every page tells what it got once the test ends it.
  async destino() {
    const oidos = [];
    listen('sibra://estado', ({ payload }) => oidos.push(payload));
    listen('prueba://fin', () => informe({ oidos }));
    await invoke('listo');
    if (yo !== 'emisor') return;
    const estado = { estado: 'escuchando', modo: 'sosteniendo' };
    const enviados = [];
    for (const destino of ['isla', 'islas']) enviados.push(await resultado(emitTo(destino, 'sibra://estado', estado)));
    await informe({ enviados });
  },
  async navegar() {
    const destino = q.get('destino');
    location.href = destino;
    const marco = document.createElement('iframe');
    marco.src = destino + 'marco';
    document.body.append(marco);
    window.open(destino + 'ventana');
    window.open(q.get('sitio') + 'privacidad/');
    const a = document.createElement('a');
    a.href = q.get('sitio') + 'enlace/';
    document.body.append(a);
    a.click();
    await esperar(700);
    await informe({ href: location.href, marcos: window.frames.length });
  },
  async ventana() {
    const operaciones = {};
    for (const op of ['volar', 'minimizar', 'maximizar', 'arrastrar', 'ocultar'])
      operaciones[op] = await resultado(ventana(op));
    await informe({ operaciones, aplicacion: await resultado(aplicacion()) });
  },
  async lote() {
    listen('prueba://lote', async ({ payload }) => {
      const respuestas = [];
      for (const { comando, args } of payload) respuestas.push(await resultado(invoke(comando, args)));
      await informe({ respuestas });
    });
    await invoke('listo');
  },
};

escenarios[q.get('escenario')]?.();
