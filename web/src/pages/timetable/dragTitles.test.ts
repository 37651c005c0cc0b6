// Titles held off the page for a drag: taken at its start (also from what is
// drawn meanwhile), given back only when the pointer moves after the drop.
import { afterEach, describe, expect, it } from 'vitest';
import { holdTitlesForDrag } from './dragTitles';

const titles = () => [...document.querySelectorAll('[title]')].map((e) => e.id + '=' + e.getAttribute('title'));
const frame = () => new Promise((r) => setTimeout(r, 0));
const move = (x: number, y: number) => window.dispatchEvent(Object.assign(new Event('pointermove'), { clientX: x, clientY: y }));

afterEach(() => {
  // Any hold left by a test ends here.
  window.dispatchEvent(new Event('pointerdown'));
  document.body.innerHTML = '';
});

describe('titles during a drag', () => {
  it('go at the start, stay off after the drop until the pointer moves, then come back', async () => {
    document.body.innerHTML = '<div id="a" title="Mates · Ana"><span id="b" title="Apoyo: Luis"></span></div><p id="c"></p>';
    const end = holdTitlesForDrag();
    expect(titles()).toEqual([]);
    // Drawn or retitled during the drag: held too, with the newest text.
    const added = Object.assign(document.createElement('div'), { id: 'd', title: 'Nuevo' });
    document.body.append(added);
    document.getElementById('a')!.setAttribute('title', 'Física · Ana');
    await frame();
    expect(titles()).toEqual([]);
    end(100, 200);
    // The engine's own movement on the spot of the drop does not count.
    move(100, 200);
    await frame();
    expect(titles()).toEqual([]);
    move(103, 200);
    expect(titles()).toEqual(['a=Física · Ana', 'b=Apoyo: Luis', 'd=Nuevo']);
    // Given back once: later changes are the page's own.
    document.getElementById('b')!.removeAttribute('title');
    move(120, 220);
    expect(titles()).toEqual(['a=Física · Ana', 'd=Nuevo']);
  });

  it('a new drag before the pointer moved keeps them off; only its own end gives them back', async () => {
    document.body.innerHTML = '<div id="a" title="Mates"></div>';
    const endFirst = holdTitlesForDrag();
    endFirst(10, 10);
    const endSecond = holdTitlesForDrag();
    move(50, 50);
    endFirst(10, 10);
    move(60, 60);
    expect(titles()).toEqual([]);
    endSecond(60, 60);
    move(61, 60);
    expect(titles()).toEqual(['a=Mates']);
  });

  it('a press anywhere after the drop gives them back', () => {
    document.body.innerHTML = '<div id="a" title="Mates"></div>';
    holdTitlesForDrag()(5, 5);
    expect(titles()).toEqual([]);
    window.dispatchEvent(new Event('pointerdown'));
    expect(titles()).toEqual(['a=Mates']);
  });
});
