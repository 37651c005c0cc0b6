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

export function errorMessage(e: unknown): string {
  if (isApiError(e)) return String(e.message);
  if (e instanceof Error) return e.message;
  if (typeof e === 'object' && e !== null && 'message' in e) return String((e as { message: unknown }).message);
  return String(e);
}
