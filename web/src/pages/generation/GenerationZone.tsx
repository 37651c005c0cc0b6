// The control strip of a generation: the portfolio bar, how many timetables
// to ask for, the time estimate and the Generar / Cancelar buttons that
// follow the store's loading and generating flags.
import { useEffect, useState } from 'react';
import { estimateRunTime, loadQualityLevel, qualityChangedEvent } from '../../model/quality';
import { buildSolveOptions, clampPortfolio, loadPortfolioCount, maxPortfolio, minPortfolio, savePortfolioCount } from '../../model/solveOptions';
import { useActions, useAppState } from '../../store';
import { NumberField } from '../../widgets/NumberField';
import { PortfolioPanel } from '../portfolio/PortfolioPanel';

export function GenerationZone() {
  const { generating, loading } = useAppState();
  const { generate, cancelGeneration } = useActions();
  const [count, setCount] = useState(loadPortfolioCount);
  const [level, setLevel] = useState(loadQualityLevel);

  useEffect(() => savePortfolioCount(count), [count]);
  useEffect(() => {
    const onChange = () => setLevel(loadQualityLevel());
    window.addEventListener(qualityChangedEvent, onChange);
    return () => window.removeEventListener(qualityChangedEvent, onChange);
  }, []);

  return (
    <div className="gen-zone">
      <PortfolioPanel />
      <div className="schedule-controls">
        <label className="muted" htmlFor="gen-count" title="Número de horarios diversos a generar en esta tirada">
          Horarios
        </label>
        {/* The count follows every edit; the field keeps the typed text
            until it is left, then shows the clamped count. */}
        <NumberField
          id="gen-count"
          className="field"
          min={minPortfolio}
          max={maxPortfolio}
          value={count}
          style={{ width: 64 }}
          read={clampPortfolio}
          onEdit={setCount}
        />
        <span className="muted gen-estimate" title="Tiempo máximo estimado según el nivel de calidad (Preferencias)">
          {estimateRunTime(count, level)}
        </span>
        <button
          type="button"
          className="btn btn-primary"
          disabled={generating || loading}
          onClick={() => void generate(buildSolveOptions(count, level))}
        >
          {generating ? (
            <>
              <span className="spinner" /> Generando…
            </>
          ) : loading ? (
            <>
              <span className="spinner" /> Validando…
            </>
          ) : (
            '⚡ Generar'
          )}
        </button>
        {generating && (
          <button type="button" className="btn btn-cancel" disabled={loading} onClick={() => void cancelGeneration()}>
            {loading ? 'Cancelando…' : 'Cancelar'}
          </button>
        )}
      </div>
    </div>
  );
}
