    // Part of the page's read (bodymarkup.js): the relative addresses of a copy of the page's markup
    // resolved to the absolute addresses the page itself resolves them to, so that they still lead
    // there from another file, and its <meta http-equiv=refresh> elements left out, which would send a
    // reader of that file away. Needs rewrittenCss (csstext.js) and the namespaces HTML, SVG and XLINK.
    //
    // documentBase is the document's base address; a <base> element's own is resolved against
    // fallbackBase, the document's address. Gives absolute(value, base), the absolute address of a
    // reference (null when it has none), and resolveCopy(copied, withRoot), which resolves the
    // addresses of a copied tree (with its own element's when asked: the body's own attributes are
    // not part of the markup) and says whether it changed anything.
    const addressResolution = (documentBase, fallbackBase) => {
        // The attributes of HTML elements that hold addresses, and how: one address, a srcset, or a
        // list of addresses separated by blanks.
        const one = (...elements) => ({kind: 'url', elements: new Set(elements)});
        const ADDRESS_ATTRIBUTES = {
            href: one('a', 'area', 'link', 'base'),
            src: one('img', 'source', 'iframe', 'frame', 'embed', 'script', 'input', 'video', 'audio', 'track'),
            srcset: {kind: 'srcset', elements: new Set(['img', 'source'])},
            poster: one('video'),
            action: one('form'),
            formaction: one('button', 'input'),
            cite: one('blockquote', 'q', 'del', 'ins'),
            data: one('object'),
            background: one('body', 'table', 'thead', 'tbody', 'tfoot', 'tr', 'td', 'th'),
            longdesc: one('img', 'iframe', 'frame'),
            ping: {kind: 'list', elements: new Set(['a', 'area'])},
        };

        // The absolute address for a relative one; null when the value stays as it is: empty, only a
        // fragment (it points within the joined page), already with a scheme, or not resolvable.
        function resolved(value, base) {
            const trimmed = value.replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '').replace(/[\t\n\r]/g, '');
            if (trimmed === '' || trimmed.startsWith('#') || /^[A-Za-z][A-Za-z0-9+.\-]*:/.test(trimmed))
                return null;
            try {
                const absolute = new URL(value, base).href;
                return absolute === value ? null : absolute;
            } catch (e) {
                return null;
            }
        }

        function resolvedOrSame(value, base) {
            const absolute = resolved(value, base);
            return absolute === null ? value : absolute;
        }

        // Every candidate address of a srcset, parsed as the HTML standard parses it; the descriptors,
        // commas and blanks stay exactly as they are.
        function resolvedSrcset(value, base) {
            const isSpace = c => c === ' ' || c === '\t' || c === '\n' || c === '\f' || c === '\r';
            let out = '';
            let copied = 0;
            let at = 0;
            while (at < value.length) {
                while (at < value.length && (isSpace(value[at]) || value[at] === ','))
                    ++at;
                if (at >= value.length)
                    break;
                const start = at;
                while (at < value.length && !isSpace(value[at]))
                    ++at;
                let end = at;
                if (value[end - 1] === ',') {
                    while (end > start && value[end - 1] === ',')
                        --end;
                } else {
                    // The descriptors run to a comma outside parentheses, or to the end.
                    let inParens = false;
                    for (; at < value.length; ++at) {
                        const c = value[at];
                        if (inParens) {
                            if (c === ')')
                                inParens = false;
                        } else if (c === '(') {
                            inParens = true;
                        } else if (c === ',') {
                            ++at;
                            break;
                        }
                    }
                }
                const absolute = resolved(value.slice(start, end), base);
                if (absolute !== null) {
                    out += value.slice(copied, start) + absolute;
                    copied = end;
                }
            }
            return copied === 0 ? value : out + value.slice(copied);
        }

        function resolvedList(value, base) {
            return value.replace(/[^\t\n\f\r ]+/g, token => resolvedOrSame(token, base));
        }

        // The absolute address of a reference as the page resolves it, or null.
        function absolute(value, base) {
            try {
                return new URL(value, base).href;
            } catch (e) {
                return null;
            }
        }

        // A style's relative addresses resolved.
        const resolvedStyle = css => rewrittenCss(css, value => resolved(value, documentBase));

        // The new value of an attribute, or null when it keeps its own.
        function resolvedAttribute(element, attribute) {
            const name = attribute.localName;
            const value = attribute.value;
            let result = value;
            if (attribute.namespaceURI === null && name === 'style') {
                result = resolvedStyle(value);
            } else if (element.namespaceURI === SVG) {
                if (name === 'href' && (attribute.namespaceURI === null || attribute.namespaceURI === XLINK))
                    result = resolvedOrSame(value, documentBase);
            } else if (element.namespaceURI === HTML && attribute.namespaceURI === null &&
                       Object.hasOwn(ADDRESS_ATTRIBUTES, name)) {
                const rule = ADDRESS_ATTRIBUTES[name];
                if (rule.elements.has(element.localName)) {
                    const base = element.localName === 'base' ? fallbackBase : documentBase;
                    result = rule.kind === 'srcset' ? resolvedSrcset(value, base)
                           : rule.kind === 'list' ? resolvedList(value, base)
                           : resolvedOrSame(value, base);
                }
            }
            return result === value ? null : result;
        }

        // Only the elements that may hold an address are looked at (each one looked at costs). The
        // contents of <template> are not among them, and those of <noscript> are gone.
        const candidates = Object.keys(ADDRESS_ATTRIBUTES).map(name => '[' + name + ']').join(',') +
                           ',[style],style,[*|href]';
        const resolveCopy = (copied, withRoot) => {
            let changed = false;
            // In the joined file a refresh would take the reader away from all the pages.
            for (const meta of copied.querySelectorAll('meta[http-equiv]')) {
                if (meta.namespaceURI === HTML && meta.getAttribute('http-equiv').toLowerCase() === 'refresh') {
                    meta.remove();
                    changed = true;
                }
            }
            const elements = [...copied.querySelectorAll(candidates)];
            if (withRoot)
                elements.unshift(copied);
            for (const element of elements) {
                for (const attribute of Array.from(element.attributes)) {
                    const value = resolvedAttribute(element, attribute);
                    if (value !== null) {
                        attribute.value = value;
                        changed = true;
                    }
                }
                if (element.localName === 'style' && (element.namespaceURI === HTML || element.namespaceURI === SVG)) {
                    for (const child of element.childNodes) {
                        if (child.nodeType !== Node.TEXT_NODE)
                            continue;
                        const css = resolvedStyle(child.data);
                        if (css !== child.data) {
                            child.data = css;
                            changed = true;
                        }
                    }
                }
            }
            return changed;
        };
        return {absolute, resolveCopy};
    };
