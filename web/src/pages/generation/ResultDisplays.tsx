// The displays of a generation's outcome: the last run's status badge with
// its run time and the engine's warnings, the explanation of an infeasible
// problem with its suggestion buttons, and the count of broken preferences
// (of whichever timetable the page shows).
import { brokenPreferences, formatRunTime, readConflicts, statusBadgeClass, suggestionTarget, type QualityMap } from '../../model/generationTexts';
import { useActions } from '../../store';

export const lastRunLabel = 'Última tirada:';

export function ResultStatus({ status, wallMs, warnings = [] }: { status: string; wallMs: number | null; warnings?: string[] }) {
  return (
    <>
      <div className="result-status">
        {/* The badge is the run's, not the shown timetable's, which may be
            another one of the portfolio or a copy edited since. */}
        <span className="muted result-label">{lastRunLabel}</span>
        <span className={'badge-status ' + statusBadgeClass(status)}>{status}</span>
        {wallMs !== null && (
          <span className="muted" title="Tiempo total de la tirada (con portafolio, suma las ejecuciones)">
            {formatRunTime(wallMs)}
          </span>
        )}
      </div>
      {warnings.length > 0 && (
        <div className="banner warning" role="status">
          <strong>Avisos del motor</strong>
          <ul>
            {warnings.map((w, i) => (
              <li key={i}>{w}</li>
            ))}
          </ul>
        </div>
      )}
    </>
  );
}

export function InfeasibilityDiagnosis({ summary, conflicts }: { summary: string; conflicts: unknown }) {
  const { navigateTo } = useActions();
  return (
    <div className="diag">
      <h3>No se puede generar el horario</h3>
      <p className="muted">{typeof summary === 'string' ? summary : ''}</p>
      {readConflicts(conflicts).map((c, i) => (
        <div className="conflict" key={i}>
          <div className="msg">{c.message}</div>
          {c.suggestions.length > 0 && (
            <div className="sug-list">
              {c.suggestions.map((s, j) =>
                s.action ? (
                  <button
                    type="button"
                    key={j}
                    className="sug-btn"
                    onClick={() => {
                      const target = suggestionTarget(s.action);
                      if (target) navigateTo(target);
                    }}
                  >
                    {'→ ' + s.label}
                  </button>
                ) : (
                  <button type="button" key={j} className="sug-btn static" disabled>
                    {'💡 ' + s.label}
                  </button>
                ),
              )}
            </div>
          )}
        </div>
      ))}
    </div>
  );
}

export function QualitySummary({ quality }: { quality: QualityMap }) {
  const broken = brokenPreferences(quality);
  if (broken.length === 0) return <p className="muted quality-summary">Preferencias óptimas: sin incurrencias.</p>;
  return (
    <div className="quality-summary">
      <span className="muted">
        Incurrencias:{' '}
        {broken.map((b) => (
          <span className="pill" key={b.key}>
            {b.key + ': ' + b.count}
          </span>
        ))}
      </span>
    </div>
  );
}
