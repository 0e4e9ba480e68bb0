// Shared by the page scripts that read style sheets: included where they say
// "@include csstext.js".

// Rewrites the url(...) references of a style sheet or a style attribute: address(url) gives
// the new address, or null to keep the reference as it is. Comments, strings and everything
// else stay as they are.
function rewrittenCss(css, address) {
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
                const rewritten = address(unescape(css.slice(start + 1, end)));
                if (rewritten !== null && css[end] === quote)
                    replace(start + 1, end, rewritten.replace(/[\\"'\n]/g, m => m === '\n' ? '\\a ' : '\\' + m));
                at = end + 1;
            } else {
                let end = start;
                for (; end < css.length && css[end] !== ')' && !isSpace(css[end]); ++end) {
                    if (css[end] === '\\')
                        ++end;
                }
                const rewritten = address(unescape(css.slice(start, end)));
                if (rewritten !== null)
                    replace(start, end, rewritten.replace(/[\\"'()\s]/g, m => '\\' + m));
                at = end;
            }
        } else {
            ++at;
        }
    }
    return copied === 0 ? css : out + css.slice(copied);
}

// Splits a text at a separator that stands outside strings, parentheses and brackets.
function splitOutside(text, separator) {
    const parts = [];
    let depth = 0;
    let quote = null;
    let start = 0;
    for (let at = 0; at < text.length; ++at) {
        const c = text[at];
        if (quote) {
            if (c === '\\')
                ++at;
            else if (c === quote)
                quote = null;
        } else if (c === '"' || c === "'") {
            quote = c;
        } else if (c === '(' || c === '[') {
            ++depth;
        } else if (c === ')' || c === ']') {
            --depth;
        } else if (c === separator && depth === 0) {
            parts.push(text.slice(start, at));
            start = at + 1;
        }
    }
    parts.push(text.slice(start));
    return parts;
}
