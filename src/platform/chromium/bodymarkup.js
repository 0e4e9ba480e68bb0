// The markup inside the body of the live document, exactly as body.innerHTML gives it, except that
// every relative address in it is resolved to the absolute address the page itself resolves it to.
// Once the markup stands in another file, a relative address would point at that file's folder.
//
// The live document is only read (its scripts may watch it): the addresses are resolved in a copy
// of the body made in a document of our own. That document has no browsing context, so nothing in
// the copy runs or loads (no custom element's constructor, no picture, no video). It serializes as
// the page does but for <noscript>, whose text the page, running scripts, writes as it stands:
// stand-ins take their place in the copy and the page's own markup of each is put back. Should the
// copy ever serialize otherwise than the page, the page's markup is returned as it stands: what is
// not understood is not changed.
//
// Runs as a function in a script world of its own; returns null when the document has no body.
function () {
    const HTML = 'http://www.w3.org/1999/xhtml';
    const SVG = 'http://www.w3.org/2000/svg';
    const XLINK = 'http://www.w3.org/1999/xlink';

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

    const body = document.body;
    if (!body)
        return null;
    const markup = body.innerHTML;
    const documentBase = document.baseURI;
    // A <base> element's own address is resolved against the document's address.
    const fallbackBase = document.URL;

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

    // The url(...) references of a style sheet or a style attribute; comments, strings and
    // everything else stay as they are.
    function resolvedCss(css, base) {
        const isSpace = c => c === ' ' || c === '\t' || c === '\n' || c === '\f' || c === '\r';
        const isNameChar = c => c !== undefined && (/[A-Za-z0-9_\-\\]/.test(c) || c.charCodeAt(0) >= 0x80);
        const unescape = text => text.replace(/\\(?:([0-9A-Fa-f]{1,6})[ \t\n\f\r]?|(\r\n|[\n\f\r])|([\s\S]))/g,
                                              (all, hex, newline, other) => {
            if (hex !== undefined) {
                const code = parseInt(hex, 16);
                return code === 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)
                           ? '\uFFFD' : String.fromCodePoint(code);
            }
            return newline !== undefined ? '' : other;
        });
        let out = '';
        let copied = 0;
        const replace = (start, end, text) => {
            out += css.slice(copied, start) + text;
            copied = end;
        };
        let at = 0;
        while (at < css.length) {
            const c = css[at];
            if (c === '/' && css[at + 1] === '*') {
                const close = css.indexOf('*/', at + 2);
                at = close < 0 ? css.length : close + 2;
            } else if (c === '"' || c === "'") {
                for (++at; at < css.length && css[at] !== c && css[at] !== '\n'; ++at) {
                    if (css[at] === '\\')
                        ++at;
                }
                ++at;
            } else if (c === '\\') {
                at += 2;
            } else if ((c === 'u' || c === 'U') && css.slice(at, at + 4).toLowerCase() === 'url(' &&
                       !isNameChar(css[at - 1])) {
                let start = at + 4;
                while (start < css.length && isSpace(css[start]))
                    ++start;
                const quote = css[start];
                if (quote === '"' || quote === "'") {
                    let end = start + 1;
                    for (; end < css.length && css[end] !== quote && css[end] !== '\n'; ++end) {
                        if (css[end] === '\\')
                            ++end;
                    }
                    const absolute = resolved(unescape(css.slice(start + 1, end)), base);
                    if (absolute !== null && css[end] === quote)
                        replace(start + 1, end, absolute.replace(/[\\"'\n]/g, m => m === '\n' ? '\\a ' : '\\' + m));
                    at = end + 1;
                } else {
                    let end = start;
                    for (; end < css.length && css[end] !== ')' && !isSpace(css[end]); ++end) {
                        if (css[end] === '\\')
                            ++end;
                    }
                    const absolute = resolved(unescape(css.slice(start, end)), base);
                    if (absolute !== null)
                        replace(start, end, absolute.replace(/[\\"'()\s]/g, m => '\\' + m));
                    at = end;
                }
            } else {
                ++at;
            }
        }
        return copied === 0 ? css : out + css.slice(copied);
    }

    // The new value of an attribute, or null when it keeps its own.
    function resolvedAttribute(element, attribute) {
        const name = attribute.localName;
        const value = attribute.value;
        let result = value;
        if (attribute.namespaceURI === null && name === 'style') {
            result = resolvedCss(value, documentBase);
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

    const copyDocument = document.implementation.createHTMLDocument('');
    const copy = copyDocument.importNode(body, true);
    const noscripts = body.querySelectorAll('noscript');
    const copiedNoscripts = copy.querySelectorAll('noscript');
    if (noscripts.length !== copiedNoscripts.length)
        return markup;
    const nonce = Math.random().toString(36).slice(2);
    const standIn = index => 'quiltpage-noscript-' + nonce + '-' + index;
    copiedNoscripts.forEach((element, index) => element.replaceWith(copyDocument.createComment(standIn(index))));
    const serialized = () => {
        let html = copy.innerHTML;
        noscripts.forEach((element, index) => {
            html = html.replace('<!--' + standIn(index) + '-->', () => element.outerHTML);
        });
        return html;
    };
    if (serialized() !== markup)
        return markup;

    // Only the elements that may hold an address are looked at (each one looked at costs). The
    // contents of <template> are not among them, and those of <noscript> are gone.
    const candidates = Object.keys(ADDRESS_ATTRIBUTES).map(name => '[' + name + ']').join(',') + ',[style],style,[*|href]';
    let changed = false;
    for (const element of copy.querySelectorAll(candidates)) {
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
                const css = resolvedCss(child.data, documentBase);
                if (css !== child.data) {
                    child.data = css;
                    changed = true;
                }
            }
        }
    }
    return changed ? serialized() : markup;
}
