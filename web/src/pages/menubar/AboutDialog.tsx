// The about box: identity, version, what the program does, and the update
// check; a modal card with its own focus trap.
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { appVersion } from '../../client/dialogs';
import { focusableIn } from './menuModel';

export interface AboutDialogProps {
  checkingForUpdates: boolean;
  onCheckForUpdates: () => void;
  onDismiss: () => void;
}

export function AboutDialog({ checkingForUpdates, onCheckForUpdates, onDismiss }: AboutDialogProps) {
  const [version, setVersion] = useState<string | null>(null);
  const cardRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef<HTMLButtonElement>(null);
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;

  useEffect(() => {
    let shown = true;
    appVersion().then(
      (v) => {
        if (shown) setVersion(v ?? 'desconocida');
      },
      () => {
        if (shown) setVersion('desconocida');
      },
    );
    closeRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        dismiss.current();
        return;
      }
      if (e.key !== 'Tab' || !cardRef.current) return;
      const items = focusableIn(cardRef.current);
      if (items.length === 0) return;
      const first = items[0];
      const last = items[items.length - 1];
      if (e.shiftKey && document.activeElement === first) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && document.activeElement === last) {
        e.preventDefault();
        first.focus();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => {
      shown = false;
      document.removeEventListener('keydown', onKey);
    };
  }, []);

  return createPortal(
    <div
      className="modal-overlay about-overlay"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onDismiss();
      }}
    >
      <div
        className="about-card"
        role="dialog"
        aria-modal="true"
        aria-labelledby="about-title"
        aria-describedby="about-description"
        ref={cardRef}
      >
        <button type="button" className="about-close" aria-label="Cerrar Acerca de Vestrano" ref={closeRef} onClick={onDismiss}>
          ×
        </button>
        <div className="about-identity">
          <div className="about-mark" aria-hidden="true">
            V<span>.</span>
          </div>
          <div>
            <div className="about-eyebrow">Generador de horarios académicos</div>
            <h2 id="about-title">Vestrano</h2>
            <div className="about-version">{'Versión ' + (version ?? '…')}</div>
          </div>
        </div>
        <p className="about-description" id="about-description">
          Convierte profesores, grupos, asignaturas y aulas en horarios viables. La optimización se ejecuta localmente y tus
          datos académicos permanecen en este equipo.
        </p>
        <div className="about-local">
          <span className="about-local-dot" />
          <b>Local por diseño</b>
        </div>
        <div className="about-footer">
          <div className="about-actions">
            <button type="button" className="btn" onClick={onDismiss}>
              Cerrar
            </button>
            <button type="button" className="btn btn-primary" disabled={checkingForUpdates} onClick={onCheckForUpdates}>
              {checkingForUpdates ? (
                <>
                  <span className="spinner" /> Buscando…
                </>
              ) : (
                'Buscar actualizaciones'
              )}
            </button>
          </div>
        </div>
      </div>
    </div>,
    document.body,
  );
}
