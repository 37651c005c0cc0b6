// A small focusable badge whose bubble shows on hover or focus, and while the
// pointer is over an enclosing over-limit pill or warning cell. The bubble is
// drawn above the page, so that a table's scrolling box never cuts it.
import type { ReactNode } from 'react';
import { HoverTip } from './HoverTip';
import { InfoIcon } from './icons';

export interface WarnTipProps {
  text?: string;
  icon?: ReactNode;
  label: string;
  children?: ReactNode;
  tone?: 'warn' | 'info';
}

export function WarnTip({ text, icon, label, children, tone = 'warn' }: WarnTipProps) {
  const info = tone === 'info';
  return (
    <HoverTip
      className="warn-tip"
      label={label}
      hostSelector=".pill.over, .cell-warn"
      bubbleClass={info ? 'info-pop' : undefined}
      mark={
        <span className={'warn-tip-ic' + (info ? ' info' : '')} aria-hidden="true">
          {icon ?? (info ? <InfoIcon /> : '!')}
        </span>
      }
    >
      {children ?? text}
    </HoverTip>
  );
}
