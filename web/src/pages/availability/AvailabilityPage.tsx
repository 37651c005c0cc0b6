// The "Disponibilidad" page: the availability of one teacher, group, room or
// activity as a matrix, or every entity of a type with marks at a glance.
import { useEffect } from 'react';
import type { StateSnapshot } from '../../client/records';
import {
  availabilityGrid,
  availabilityTypes,
  availEntities,
  cellKey,
  maxRowsOf,
  overviewEntries,
  stateText,
  type AvailKind,
  type AxisDay,
  type AxisSlot,
  type CellState,
} from '../../model/availability';
import { useActions, useAppState } from '../../store';
import { InfoIcon } from '../../widgets/icons';
import { SearchSelect } from '../../widgets/SearchSelect';
import { AvailabilityLegend, AvailabilityMatrix, useAvailabilityEditor } from './availabilityEditor';

export interface AvailabilityPageProps {
  focusId?: string;
  focusResource?: string;
}

const helpText = [
  'Marca cuándo un profesor, grupo o aula no está disponible.',
  '',
  'Click en una celda para ciclar:',
  '  Libre → No disponible (dura) → Preferentemente no (blanda) → Libre',
  '',
  'Botón ⊘ de columna: bloquea/libera todo un día (cicla Libre → No → Pref. no).',
  'Botón ⊘ de fila: bloquea/libera toda una franja horaria.',
  '',
  '«No disponible» hace el horario imposible si se viola.',
  '«Preferentemente no» sólo se respeta si es posible (blanda).',
].join('\n');

const isKind = (x: string | undefined): x is AvailKind => availabilityTypes.some((t) => t.type === x);

export function AvailabilityPage({ focusId, focusResource }: AvailabilityPageProps) {
  const { snapshot, availType, availEntityId, availView } = useAppState();
  const { setAvail } = useActions();

  useEffect(() => {
    // A resource outside the four types is ignored: the page keeps its type.
    if (isKind(focusResource)) setAvail({ type: focusResource });
    if (focusId) setAvail({ entityId: focusId });
  }, [focusId, focusResource, setAvail]);

  const type: AvailKind = isKind(availType) ? availType : 'teacher';
  const entities = snapshot ? availEntities(snapshot, type) : [];
  const selected = entities.find((e) => e.id === availEntityId) ?? entities[0] ?? null;
  const editor = useAvailabilityEditor(type, selected?.id ?? null);
  if (!snapshot) return null;
  const nouns = availabilityTypes.find((t) => t.type === type)!;
  const overview = availView === 'overview';

  let body;
  if (overview) body = <AvailabilityOverview snapshot={snapshot} type={type} onPick={(id) => setAvail({ entityId: id, view: 'entity' })} />;
  else if (selected && editor.hasGrid)
    body = (
      <>
        <AvailabilityMatrix
          days={editor.days}
          slotsByDay={editor.slotsByDay}
          cells={editor.cells}
          groupState={editor.groupState}
          maxRows={editor.maxRows}
          onCycle={editor.cycle}
          onToggleDay={editor.toggleDay}
          onToggleRow={editor.toggleRow}
        />
        <AvailabilityLegend />
      </>
    );
  else if (selected)
    body = (
      <p className="muted">
        Define primero la <b>distribución horaria</b> (días y franjas) para poder marcar disponibilidades.
      </p>
    );
  else body = <p className="muted">{'No hay ' + nouns.many + ' definidos.'}</p>;

  return (
    <div className="card">
      <div className="card-head">
        <div className="card-title">
          <h2>Disponibilidad</h2>
          <button type="button" className="info-btn" title="Ayuda" onClick={() => window.alert(helpText)}>
            <InfoIcon size={13} />
          </button>
        </div>
        <div className="row-actions">
          <div className="seg">
            {availabilityTypes.map((t) => (
              <button key={t.type} type="button" className={t.type === type ? 'active' : undefined} onClick={() => setAvail({ type: t.type, entityId: null })}>
                {t.label}
              </button>
            ))}
          </div>
          <SearchSelect
            options={entities}
            value={selected?.id ?? null}
            onChange={(id) => setAvail({ entityId: id })}
            width={220}
            placeholder={'Buscar ' + nouns.one + '…'}
            disabled={overview || !selected}
            disabledLabel={overview ? 'Vista general' : '—'}
          />
          <div className="seg" title="Cambiar entre editar una entidad o ver todas las disponibilidades a la vez">
            <button type="button" className={!overview ? 'active' : undefined} onClick={() => setAvail({ view: 'entity' })}>
              Por entidad
            </button>
            <button type="button" className={overview ? 'active' : undefined} onClick={() => setAvail({ view: 'overview' })}>
              Vista general
            </button>
          </div>
          <button
            type="button"
            className="btn btn-ghost btn-sm"
            title="Quitar todas las marcas de este recurso"
            disabled={overview || !selected}
            onClick={() => void editor.clearAll()}
          >
            Limpiar
          </button>
        </div>
      </div>
      <div className="card-body">{body}</div>
    </div>
  );
}

export function AvailabilityOverview({ snapshot, type, onPick }: { snapshot: StateSnapshot; type: AvailKind; onPick: (id: string) => void }) {
  const { days, slotsByDay } = availabilityGrid(snapshot);
  if (days.length === 0) return <p className="muted">Define antes la distribución horaria.</p>;
  const entries = overviewEntries(snapshot, type);
  const one = availabilityTypes.find((t) => t.type === type)!.one;
  if (entries.length === 0) return <p className="muted">{'Ningún/a ' + one + ' tiene disponibilidades marcadas.'}</p>;
  return (
    <div className="avail-overview">
      <div className="avail-overview-grid">
        {entries.map((e) => (
          <div key={e.id} className="avail-overview-card" title={'Abrir ' + e.name + ' en el editor por entidad'} onClick={() => onPick(e.id)}>
            <div className="avail-overview-name">{e.name}</div>
            <MiniAvailabilityMatrix days={days} slotsByDay={slotsByDay} cells={e.cells} />
          </div>
        ))}
      </div>
    </div>
  );
}

export function MiniAvailabilityMatrix({ days, slotsByDay, cells }: { days: AxisDay[]; slotsByDay: Map<string, AxisSlot[]>; cells: ReadonlyMap<string, 'no' | 'soft'> }) {
  const rows = Array.from({ length: maxRowsOf(days, slotsByDay) }, (_, r) => r);
  return (
    <table className="mini-avail-matrix">
      <thead>
        <tr>
          <th className="mini-corner" />
          {days.map((d) => (
            <th key={d.id} className="mini-day" title={d.label}>
              {[...d.label].slice(0, 2).join('')}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((r) => (
          <tr key={r}>
            <th className="mini-row-head">{r + 1}</th>
            {days.map((d) => {
              const slot = slotsByDay.get(d.id)?.[r];
              if (!slot) return <td key={d.id} className="mini-empty" />;
              const state: CellState = cells.get(cellKey(d.id, slot.id)) ?? 'free';
              return <td key={d.id} className={'mini-cell ' + state} title={d.label + ' · ' + (slot.label || r + 1 + 'ª') + ' — ' + stateText[state]} />;
            })}
          </tr>
        ))}
      </tbody>
    </table>
  );
}
