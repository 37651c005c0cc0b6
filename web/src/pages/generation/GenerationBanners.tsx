// What follows a generation: the progress banner while it runs (redrawn
// every 500 ms so the clock advances), and the hints banner after a run
// that stored nothing.
import { useEffect, useState } from 'react';
import { formatElapsed, progressView } from '../../model/generationTexts';
import { useActions, useAppState } from '../../store';

export const progressRedrawMs = 500;

export function GenerationProgressBanner() {
  const { generating, generationProgress, snapshot } = useAppState();
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!generating) return;
    const timer = setInterval(() => setNow(Date.now()), progressRedrawMs);
    return () => clearInterval(timer);
  }, [generating]);
  if (!generating || !generationProgress) return null;
  const p = progressView(
    generationProgress.requested,
    generationProgress.startedAt,
    generationProgress.knownScheduleIds,
    snapshot?.schedules ?? [],
    generationProgress.knownBatchIds,
  );
  return (
    <div className="gen-banner gen-progress" role="status" aria-live="polite">
      <div className="gp-top">
        <span className="gp-spin">
          <span className="spinner" /> {p.phase}
        </span>
        <span className="gp-elapsed" title="Tiempo del horario en curso">
          {formatElapsed(Math.max(now, Date.now()) - p.last)}
        </span>
      </div>
      <div className="gp-bar" aria-hidden="true">
        <div className="gp-fill" style={{ width: p.percent + '%' }} />
      </div>
      <div className="gp-hint">{p.hint}</div>
    </div>
  );
}

export function GenerationHintsBanner() {
  const { generating, generationHints } = useAppState();
  const { clearGenerationHints } = useActions();
  if (generating || !generationHints || generationHints.length === 0) return null;
  return (
    <div className="hints-banner" role="status">
      <div className="hints-body">
        <strong>No se ha generado ningún horario.</strong>
        <p className="muted">
          Estas restricciones obligatorias pueden estar dificultándolo — prueba a relajarlas, pasarlas a preferente o subir el
          tiempo:
        </p>
        <div className="hints-chips">
          {generationHints.map((h, i) => (
            <span className="hint-chip" key={i}>
              {h}
            </span>
          ))}
        </div>
      </div>
      <button type="button" className="icon-btn hints-close" title="Cerrar" onClick={clearGenerationHints}>
        ✕
      </button>
    </div>
  );
}
