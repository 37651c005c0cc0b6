// The single host of toast notifications: renders what it wraps, then the
// toast service's host with the application's settings.
import type { ReactNode } from 'react';
import { Toaster } from 'sonner';

export function AppToaster({ children }: { children?: ReactNode }) {
  return (
    <>
      {children}
      <Toaster position="top-right" richColors closeButton duration={5000} toastOptions={{ style: { maxWidth: 380 } }} />
    </>
  );
}

export { toast } from 'sonner';
