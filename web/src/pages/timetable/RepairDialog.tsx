// The repair flow on screen: the corner chip while the solver searches, the
// proposal with its moves and kept warnings, and the failure card. Drawn
// into the document body, above the blocking overlay; `RepairFlowDialog`
// shows it for the store's repair, whatever page is open.
import { useMemo } from 'react';
import { createPortal } from 'react-dom';
import type { StateSnapshot } from '../../client/records';
import { blockLanding, blockLandingText } from '../../model/repairBlock';
import { slotLabelResolver } from '../../model/slotLabels';
import { useAppState, useRepairFlow } from '../../store';
import type { RepairState } from '../../store/relocation';

export const repairWideAbove = 6;

export interface RepairDialogProps {
  state: RepairState;
  snapshot: StateSnapshot | null;
  onApply: () => void;
  onDismiss: () => void;
}

export function RepairDialog({ state, snapshot, onApply, onDismiss }: RepairDialogProps) {
  const slotName = useMemo(() => slotLabelResolver(snapshot), [snapshot]);
  if (state.phase === 'searching') {
    return createPortal(
      <div className="rc-searching" role="status" aria-live="polite">
        <span className="spinner" /> Buscando reorganización…
      </div>,
      document.body,
    );
  }
  const dismissable = state.phase !== 'applying';
  let card;
  if (state.phase === 'error') {
    card = (
      <div className="rc-card" role="dialog" aria-modal="true" onClick={(e) => e.stopPropagation()}>
        <h3>No se pudo reorganizar</h3>
        <p className="muted rc-error">{state.message}</p>
        <div className="modal-actions">
          <button type="button" className="btn" onClick={onDismiss}>
            Cerrar
          </button>
        </div>
      </div>
    );
  } else {
    const moves = state.cascade?.moves ?? [];
    const wide = moves.length > repairWideAbove;
    const changes = state.cascade?.changes ?? 0;
    const landing = blockLanding(snapshot, state);
    card = (
      <div
        className={'rc-card' + (wide ? ' rc-card-wide' : '')}
        role="dialog"
        aria-modal="true"
        onClick={(e) => e.stopPropagation()}
      >
        <h3>Reorganización propuesta</h3>
        <div className="rc-body">
          <div className="rc-sub">
            {state.cascade
              ? 'Para encajar tu movimiento, el motor propone ' + changes + ' cambio' + (changes === 1 ? '' : 's') + ':'
              : 'Se encontró una reorganización aplicable:'}
          </div>
          {moves.length > 0 && (
            <div className={'rc-moves' + (wide ? ' rc-moves-grid' : '')}>
              {moves.map((m, i) => (
                <div className="rc-move" key={i}>
                  <div className="rc-move-name">{m.activity_label || m.activity_id}</div>
                  <div className="rc-move-path">
                    <span className="rc-slot">{slotName(m.from_day, m.from_period)}</span>
                    <span className="rc-arrow">→</span>
                    <span className="rc-slot to">{slotName(m.to_day, m.to_period)}</span>
                  </div>
                </div>
              ))}
            </div>
          )}
          {landing && <div className="rc-sub rc-block">{blockLandingText(landing, slotName)}</div>}
          {state.soft.length > 0 && (
            <div className="rc-soft">
              <div className="rc-soft-title">Se mantendrán estos avisos blandos:</div>
              <ul>
                {state.soft.map((w, i) => (
                  <li key={i}>{w}</li>
                ))}
              </ul>
            </div>
          )}
          <div className="rc-sub">Se aplicará sobre el horario activo (si viene del generador, se crea una copia).</div>
        </div>
        <div className="modal-actions">
          {state.phase === 'preview' ? (
            <>
              <button type="button" className="btn" onClick={onDismiss}>
                Cancelar
              </button>
              <button type="button" className="btn btn-primary" onClick={onApply}>
                Aplicar reorganización
              </button>
            </>
          ) : (
            <button type="button" className="btn btn-primary" disabled>
              Aplicando…
            </button>
          )}
        </div>
      </div>
    );
  }
  return createPortal(
    <div className="rc-overlay" onClick={dismissable ? onDismiss : undefined}>
      {card}
    </div>,
    document.body,
  );
}

export function RepairFlowDialog() {
  const { repair, applyRepair, dismissRepair } = useRepairFlow();
  const { snapshot } = useAppState();
  if (repair === null) return null;
  return <RepairDialog state={repair} snapshot={snapshot} onApply={applyRepair} onDismiss={dismissRepair} />;
}
