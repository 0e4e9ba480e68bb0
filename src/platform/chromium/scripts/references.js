    // Part of the page's read (bodymarkup.js), for a shaping of the joined file: referencesOf(joined)
    // gives the markup of the joined document's body with the places where it names or refers to a
    // name of its own (an id, the name of an <a> or a <map>) or links to a page, so that the joined
    // file can make its names unique and its links lead within it without parsing the markup again;
    // the names; and the first heading. Needs the namespaces HTML, SVG and XLINK.
    const ID_LISTS = ['for', 'list', 'form', 'headers', 'popovertarget', 'itemref', 'aria-activedescendant',
                      'aria-controls', 'aria-describedby', 'aria-details', 'aria-errormessage', 'aria-flowto',
                      'aria-labelledby', 'aria-owns'];
    const SVG_REFERENCES = ['fill', 'stroke', 'clip-path', 'mask', 'filter', 'marker-start', 'marker-mid',
                            'marker-end'];
    const REFERRING = ['[id]', 'a[name]', 'map[name]', '[style]', 'style', '[*|href]', '[usemap]',
                       ...ID_LISTS.map(name => '[' + name + ']'), ...SVG_REFERENCES.map(name => '[' + name + ']')]
                          .join(',');
    const linkKind = (element, value) => {
        if (value.startsWith('#'))
            return {kind: 'fragment'};
        if ((element.localName !== 'a' && element.localName !== 'area') ||
            (element.namespaceURI !== HTML && element.namespaceURI !== SVG))
            return null;
        try {
            const url = new URL(value);
            const fragment = url.hash.slice(1);
            url.hash = '';
            return {kind: 'link', linkTarget: url.href, fragment};
        } catch (e) {
            return null;
        }
    };
    const referenceKind = (element, attribute) => {
        const name = attribute.localName;
        const value = attribute.value;
        if (attribute.namespaceURI === XLINK)
            return name === 'href' ? linkKind(element, value) : null;
        if (attribute.namespaceURI !== null)
            return null;
        if (name === 'id' || (name === 'name' && element.namespaceURI === HTML &&
                              (element.localName === 'a' || element.localName === 'map')))
            return value ? {kind: 'name'} : null;
        if (name === 'style')
            return /url\(/i.test(value) ? {kind: 'css'} : null;
        if (name === 'href')
            return linkKind(element, value);
        if (element.namespaceURI === SVG)
            return SVG_REFERENCES.includes(name) && /url\(/i.test(value) ? {kind: 'css'} : null;
        if (element.namespaceURI !== HTML)
            return null;
        if (name === 'usemap')
            return value.startsWith('#') ? {kind: 'fragment'} : null;
        return ID_LISTS.includes(name) ? {kind: 'list'} : null;
    };
    const referencesOf = joined => {
        // Each place gets a token of its own, the markup is serialized, and each token is put back as
        // the value it stood for, serialized as the browser does: where it stands is then known.
        const nonce = Math.random().toString(36).slice(2);
        const references = [];
        const names = new Set();
        const mark = (reference, put) => {
            put('\uE000' + nonce + '.' + references.length + '\uE001');
            references.push(reference);
        };
        for (const element of joined.body.querySelectorAll(REFERRING)) {
            for (const attribute of Array.from(element.attributes)) {
                const reference = referenceKind(element, attribute);
                if (reference === null)
                    continue;
                if (reference.kind === 'name')
                    names.add(attribute.value);
                mark(Object.assign(reference, {value: attribute.value, written: 'attribute'}),
                     token => attribute.value = token);
            }
            if (element.localName !== 'style')
                continue;
            // An HTML style sheet is raw text; an SVG one is text like any other, with its < and &
            // escaped.
            const written = element.namespaceURI === HTML ? 'raw' : 'text';
            for (const child of element.childNodes) {
                if (child.nodeType === Node.TEXT_NODE && /url\(/i.test(child.data))
                    mark({kind: 'css', value: child.data, written}, token => child.data = token);
            }
        }
        const html = joined.body.innerHTML;
        const probe = joined.createElement('b');
        const escaped = (value, written) => {
            if (written === 'raw')
                return value;
            if (written === 'text') {
                probe.textContent = value;
                return probe.innerHTML;
            }
            probe.setAttribute('v', value);
            const outer = probe.outerHTML;
            return outer.slice(outer.indexOf('"') + 1, outer.lastIndexOf('"'));
        };
        let markup = '';
        let copied = 0;
        for (const token of html.matchAll(new RegExp('\uE000' + nonce + '\\.(\\d+)\uE001', 'g'))) {
            const reference = references[Number(token[1])];
            const text = escaped(reference.value, reference.written);
            markup += html.slice(copied, token.index);
            reference.at = markup.length;
            reference.length = text.length;
            markup += text;
            copied = token.index + token[0].length;
        }
        markup += html.slice(copied);
        const heading = joined.body.querySelector('h1, h2, h3, h4, h5, h6');
        return {markup, names: [...names], references,
                heading: heading ? textOf(heading) : ''};
    };
