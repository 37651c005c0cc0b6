// How a rejected command is read: an AppError object, a cancelled
// generation, and the text shown to the user.
import type { AppError } from './records';

export const cancellationText = 'generación cancelada por el usuario';

export function isApiError(e: unknown): e is AppError {
  return typeof e === 'object' && e !== null && 'code' in e && 'message' in e;
}

export function isCancellation(e: unknown): boolean {
  if (isApiError(e)) return e.code === 'engine_cancelled';
  return String(e).toLocaleLowerCase('es').includes(cancellationText);
}

// The command layer refuses an argument it cannot read with a text of its
// own, in English, naming the argument and the command ("invalid args `r`
// for command `upsert_room`: …"); nothing ran then. The user reads it so.
export const invalidArgsText = 'Un dato no tiene un valor válido y no se ha guardado nada.';
const invalidArgsPattern = /^invalid args `[^`]*` for command `[^`]*`/;

function readable(text: string): string {
  return invalidArgsPattern.test(text) ? invalidArgsText : text;
}

export function errorMessage(e: unknown): string {
  if (isApiError(e)) return readable(String(e.message));
  if (e instanceof Error) return readable(e.message);
  if (typeof e === 'object' && e !== null && 'message' in e) return readable(String((e as { message: unknown }).message));
  return readable(String(e));
}
