// Before a document is printed, laid out as it prints (print media, as wide as the sheet's column):
//   - A document wider than the column would be printed shrunk as a whole, every sheet in small
//     print. What makes it wider gives way instead: a box of a fixed or least width is held to its
//     column, side-by-side layout columns go one under the other, and a block that still cannot
//     be as narrow (a wide table, a picture, a formula) is scaled alone to fit. Preformatted text
//     wraps where it reaches the margin (its wrapped lines indented), and so does a word longer
//     than its line; lists deep in lists are indented less.
//   - Chromium never finishes printing a list item whose marker stands beside an inline box that
//     holds only a block without lines (<li><a><div></div></a></li>, a logo drawn by a
//     background). Each block in an inline box within a list item becomes the root of a formatting
//     context of its own, which it prints the same as, but for margins that no longer collapse
//     through it.
function () {
    const inListItem = element => {
        for (let at = element.parentElement; at; at = at.parentElement) {
            if (getComputedStyle(at).display.includes('list-item'))
                return true;
        }
        return false;
    };
    for (const element of document.querySelectorAll('body *')) {
        const parent = element.parentElement;
        if (getComputedStyle(element).display === 'block' && getComputedStyle(parent).display === 'inline' &&
            inListItem(element))
            element.style.setProperty('display', 'flow-root');
    }

    const column = document.documentElement.clientWidth;
    const set = (element, property, value) => element.style.setProperty(property, value, 'important');
    const wrapping = document.createElement('style');
    wrapping.textContent =
        'pre, pre *, xmp, listing, plaintext { white-space: pre-wrap !important; overflow-wrap: anywhere !important }' +
        'pre, xmp, listing, plaintext { text-indent: 2ch hanging each-line !important; overflow: visible !important }' +
        'body { overflow-wrap: break-word } td, th { overflow-wrap: anywhere }' +
        'li li li :is(ul, ol) { padding-left: 1.2em !important }' +
        'img, svg, video, canvas, iframe, embed, object { max-width: 100% !important; height: auto }';
    document.head.append(wrapping);

    // Where a box reaches past the column's right edge (what a site keeps off the page to the left
    // is left there); one placed out of the flow gives way to nothing.
    const tooWide = element => element.getBoundingClientRect().right > column + 0.5;
    const placed = style => style.position === 'fixed' || style.position === 'absolute';
    const PICTURES = new Set(['img', 'video', 'canvas', 'svg']);
    const widest = () => [...document.body.querySelectorAll('*')].filter(tooWide);
    // The boxes that can give way, outermost first: each is held to its container, and a row of
    // boxes side by side wraps.
    for (let pass = 0; pass < 4; ++pass) {
        const wide = widest();
        if (!wide.length)
            break;
        for (const element of wide) {
            const style = getComputedStyle(element);
            if (placed(style))
                continue;
            // A picture in a box that grows with it (a table's cell) is held to what is left of the
            // column where it begins.
            if (PICTURES.has(element.localName) && !element.closest('svg *')) {
                set(element, 'max-width', Math.max(column - element.getBoundingClientRect().left, 16) + 'px');
                if (element.localName !== 'svg')
                    set(element, 'height', 'auto');
                continue;
            }
            // A wide table's cells all wrap, so that its columns share the width.
            const boxes = element.localName === 'table' ? [element, ...element.querySelectorAll('td, th')] : [element];
            for (const box of boxes) {
                const space = getComputedStyle(box).whiteSpace;
                if (space === 'nowrap' || space === 'pre')
                    set(box, 'white-space', space === 'pre' ? 'pre-wrap' : 'normal');
            }
            if (style.display === 'inline' || style.display.startsWith('table-'))
                continue;
            set(element, 'min-width', '0');
            set(element, 'max-width', '100%');
            set(element, 'box-sizing', 'border-box');
            if (style.display.endsWith('grid'))
                set(element, 'display', 'block');
            else if (style.display.endsWith('flex') && style.flexDirection.startsWith('row'))
                set(element, 'flex-wrap', 'wrap');
        }
    }
    // What is still wider than the block it stands in (a table of many columns, a formula) is scaled
    // alone, to that block's width.
    for (const element of widest()) {
        const style = getComputedStyle(element);
        if (!tooWide(element) || placed(style) || style.display === 'inline')
            continue;
        let room = element.parentElement;
        while (room && getComputedStyle(room).display === 'inline')
            room = room.parentElement;
        const width = element.getBoundingClientRect().width;
        if (room && width > room.clientWidth + 0.5 && room.clientWidth > 0)
            set(element, 'zoom', String(Math.max(room.clientWidth / width, 0.1)));
    }
    return true;
}
