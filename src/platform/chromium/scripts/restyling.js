    // Part of the page's read (bodymarkup.js), with the page's styles, which stand elsewhere: its own
    // style sheets are left out of its markup, and what its scripts or its window made of it is put
    // in as style (see below). pageRestyling(root, within, copyOf) looks at the live page;
    // restyle(copiedRoot) changes the copy, and says whether it did.
    const pageRestyling = (root, within, copyOf) => {
        // With the page's styles, a box that the page had scrolled (a sidebar scrolled to the current
        // chapter) opens scrolled as it stood, without any script: the first element at or below its
        // top is the box's initial target, the box's scroll padding making up the rest.
        // The part is the containing block of the page's fixed elements: one that the window's height
        // stretched (a sidebar from top to bottom) keeps that height rather than the part's.
        const restyled = [];
        for (const element of within(root, '*')) {
            const style = getComputedStyle(element);
            if (style.position === 'fixed' && style.top !== 'auto' && style.bottom !== 'auto')
                restyled.push([copyOf(element), 'bottom: auto; height: calc(100vh - ' + style.top + ' - ' +
                                                style.bottom + ')']);
        }
        for (const box of within(root, '*')) {
            if (box.scrollTop <= 0)
                continue;
            const boxTop = box.getBoundingClientRect().top + box.clientTop - box.scrollTop;
            for (const element of box.querySelectorAll('*')) {
                const top = element.getBoundingClientRect().top - boxTop;
                // An inline box cannot be the target.
                if (top >= box.scrollTop && getComputedStyle(element).display !== 'inline') {
                    restyled.push([copyOf(element), 'scroll-initial-target: nearest']);
                    restyled.push([copyOf(box), 'scroll-padding-top: ' + (top - box.scrollTop) + 'px']);
                    break;
                }
            }
        }
        const restyle = copiedRoot => {
            let styled = false;
            for (const element of copiedRoot.querySelectorAll('style, link[rel]')) {
                if (element.namespaceURI === HTML &&
                    (element.localName === 'style' || /(^|\s)stylesheet(\s|$)/i.test(element.getAttribute('rel')))) {
                    element.remove();
                    styled = true;
                }
            }
            for (const [target, declarations] of restyled) {
                if (!target)
                    continue;
                const style = target.getAttribute('style');
                target.setAttribute('style', (style ? style.replace(/;?\s*$/, '; ') : '') + declarations);
                styled = true;
            }
            return styled;
        };
        return restyle;
    };

    // With the page's styles, the main content stands in empty shells of its ancestors, so that
    // selectors that reach it through them still match: shellsAround(root, body) gives what puts
    // markup in them.
    const shellsAround = (root, body) => {
        const shells = [];
        const shellsDocument = document.implementation.createHTMLDocument('');
        for (let ancestor = root.parentElement; ancestor && ancestor !== body; ancestor = ancestor.parentElement)
            shells.push(shellsDocument.importNode(ancestor, false).outerHTML);
        return html => shells.reduce((inner, shell) => {
            const open = shell.slice(0, shell.lastIndexOf('</'));
            return open + inner + shell.slice(open.length);
        }, html);
    };
