    // Part of the page's read (bodymarkup.js), for a book without the page's styles: the sizes and
    // places that the page (often its scripts, for its own side-by-side layout) wrote on its elements
    // give way, so that its text flows as the book's does and no part is drawn over the next: a
    // height or a scroll box would let the text run out of it, a fixed or absolute position would lay
    // it over other parts. Pictures, media, frames and SVG keep their sizes.
    // withoutLayoutBoxes(tree) changes a copied tree, and says whether it changed anything.
    const withoutLayoutBoxes = tree => {
        const SIZED = new Set(['img', 'picture', 'video', 'audio', 'canvas', 'iframe', 'embed', 'object', 'svg',
                               'input', 'textarea', 'select', 'button']);
        const FLOWING = ['height', 'max-height', 'overflow', 'overflow-x', 'overflow-y'];
        const PLACED = ['position', 'top', 'right', 'bottom', 'left', 'inset'];
        let changed = false;
        const elements = tree.matches && tree.matches('[style]') ? [tree] : [];
        for (const element of [...elements, ...tree.querySelectorAll('[style]')]) {
            if (element.namespaceURI !== HTML || SIZED.has(element.localName) || element.closest('svg'))
                continue;
            const style = element.style;
            const placed = ['absolute', 'fixed', 'sticky'].includes(style.position);
            for (const property of placed ? [...FLOWING, ...PLACED] : FLOWING) {
                if (style.getPropertyValue(property) !== '') {
                    style.removeProperty(property);
                    changed = true;
                }
            }
            if (style.length === 0)
                element.removeAttribute('style');
        }
        return changed;
    };
