// Commands and events between the page and the host, over the transport the host installs.
const escuchas = new Map();

window.__sibra = Object.assign(window.__sibra ?? {}, {
  recibir(m) {
    const e = JSON.parse(m);
    for (const f of [...(escuchas.get(e.evento) ?? [])]) f({ event: e.evento, payload: e.payload });
  },
});

// Rejections carry the bare message text.
async function enviar(m) {
  try {
    return await window.__sibra.enviar(JSON.stringify(m));
  } catch (e) {
    throw e && typeof e.message === 'string' ? e.message : String(e);
  }
}

export const invoke = async (comando, args = {}) => JSON.parse(await enviar({ tipo: 'invocar', comando, args }));
export const emit = (evento, payload = null) => enviar({ tipo: 'emitir', evento, payload });
export const emitTo = (destino, evento, payload = null) =>
  enviar({ tipo: 'emitir', evento, payload, destino }).then(() => null);
export const ventana = (operacion) => enviar({ tipo: 'ventana', operacion });
export const aplicacion = async () => JSON.parse(await enviar({ tipo: 'aplicacion' }));

export function listen(evento, f) {
  if (!escuchas.has(evento)) escuchas.set(evento, new Set());
  escuchas.get(evento).add(f);
  return () => escuchas.get(evento).delete(f);
}
