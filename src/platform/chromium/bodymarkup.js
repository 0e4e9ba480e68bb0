// The markup inside the body of the live document, exactly as body.innerHTML gives it, except that
// every relative address in it is resolved to the absolute address the page itself resolves it to.
// Once the markup stands in another file, a relative address would point at that file's folder.
//
// The document is only read, never changed (its scripts may watch it), and nothing is cloned (a
// clone of a custom element runs the page's constructor, a clone of a <video> fetches it). So the
// body is serialized here, the way the browser's own serializer does it, with the resolved values
// put in. Should that serialization ever differ from innerHTML, the page's own markup is returned
// as it stands: what is not understood is not changed.
//
// Runs as a function in a script world of its own; returns null when the document has no body.
function () {
    const HTML = 'http://www.w3.org/1999/xhtml';
    const SVG = 'http://www.w3.org/2000/svg';
    const MATHML = 'http://www.w3.org/1998/Math/MathML';
    const XML = 'http://www.w3.org/XML/1998/namespace';
    const XMLNS = 'http://www.w3.org/2000/xmlns/';
    const XLINK = 'http://www.w3.org/1999/xlink';

    const VOID = new Set(['area', 'base', 'basefont', 'bgsound', 'br', 'col', 'embed', 'frame', 'hr', 'image',
                          'img', 'input', 'keygen', 'link', 'meta', 'param', 'source', 'track', 'wbr']);
    const RAW_TEXT = new Set(['style', 'script', 'xmp', 'iframe', 'noembed', 'noframes', 'plaintext']);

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

    const escapeAttribute = text => /[&"<>\u00A0]/.test(text)
        ? text.replace(/[&"<>\u00A0]/g, c => ({'&': '&amp;', '"': '&quot;', '<': '&lt;', '>': '&gt;'}[c] || '&nbsp;'))
        : text;
    const escapeText = text => /[&<>\u00A0]/.test(text)
        ? text.replace(/[&<>\u00A0]/g, c => ({'&': '&amp;', '<': '&lt;', '>': '&gt;'}[c] || '&nbsp;'))
        : text;

    function attributeName(attribute) {
        switch (attribute.namespaceURI) {
        case null:
            return attribute.localName;
        case XML:
            return 'xml:' + attribute.localName;
        case XMLNS:
            return attribute.prefix === null && attribute.localName === 'xmlns' ? 'xmlns'
                                                                                 : 'xmlns:' + attribute.localName;
        case XLINK:
            return 'xlink:' + attribute.localName;
        default:
            return attribute.name;
        }
    }

    function isHtml(node, ...names) {
        return node !== null && node.nodeType === Node.ELEMENT_NODE && node.namespaceURI === HTML &&
               names.includes(node.localName);
    }

    // Serialized without recursion: a page may nest deeper than the script stack goes.
    const parts = [];
    const changes = []; // [index in parts, the changed text]
    const open = [];    // {closing tag, next sibling, whether inside <template> or <noscript>}
    let next = body.firstChild;
    let kept = false;   // inside <template> or <noscript>: left exactly as it is
    for (;;) {
        if (next === null) {
            if (open.length === 0)
                break;
            const element = open.pop();
            parts.push(element.closing);
            next = element.next;
            kept = element.kept;
            continue;
        }
        const node = next;
        next = node.nextSibling;
        switch (node.nodeType) {
        case Node.ELEMENT_NODE: {
            const ns = node.namespaceURI;
            const tag = ns === HTML || ns === SVG || ns === MATHML ? node.localName
                      : (node.prefix ? node.prefix + ':' : '') + node.localName;
            parts.push('<' + tag);
            for (const attribute of node.attributes) {
                parts.push(' ' + attributeName(attribute) + '="');
                const changed = kept ? null : resolvedAttribute(node, attribute);
                if (changed !== null)
                    changes.push([parts.length, escapeAttribute(changed)]);
                parts.push(escapeAttribute(attribute.value), '"');
            }
            parts.push('>');
            if (ns === HTML && VOID.has(node.localName))
                break;
            open.push({closing: '</' + tag + '>', next, kept});
            const isTemplate = isHtml(node, 'template');
            kept = kept || isTemplate || isHtml(node, 'noscript');
            next = (isTemplate ? node.content : node).firstChild;
            break;
        }
        case Node.TEXT_NODE: {
            const parent = node.parentNode;
            const literal = isHtml(parent, ...RAW_TEXT) ||
                            (isHtml(parent, 'noscript') && node.ownerDocument.defaultView !== null);
            const text = literal ? node.data : escapeText(node.data);
            const isStyle = parent.nodeType === Node.ELEMENT_NODE && parent.localName === 'style' &&
                            (parent.namespaceURI === HTML || parent.namespaceURI === SVG);
            if (isStyle && !kept) {
                const css = resolvedCss(node.data, documentBase);
                if (css !== node.data)
                    changes.push([parts.length, literal ? css : escapeText(css)]);
            }
            parts.push(text);
            break;
        }
        case Node.COMMENT_NODE:
            parts.push('<!--' + node.data + '-->');
            break;
        case Node.PROCESSING_INSTRUCTION_NODE:
            parts.push('<?' + node.target + ' ' + node.data + '>');
            break;
        case Node.DOCUMENT_TYPE_NODE:
            parts.push('<!DOCTYPE ' + node.name + '>');
            break;
        }
    }
    if (changes.length === 0 || parts.join('') !== markup)
        return markup;
    for (const [index, text] of changes)
        parts[index] = text;
    return parts.join('');
}
