// The style sheets that apply to the live document, as the browser holds them, made to apply to one
// part of another document: the part that holds the page's body, in a <quiltpage-html
// data-quiltpage-root> that stands for its <html> (carrying its attributes) around a
// <quiltpage-body> that stands for its <body>.
//
// Every sheet that applies (linked, in a <style> element of the head or the body, imported, adopted
// by script) is read through the CSS object model, so that what scripts changed in it is kept; a
// sheet that the page's origin may not read (another site's) is read from the text the page
// received, which request.given holds by address. For each sheet it gives the rules to scope to the
// part ("scoped"), with html, :root and body aimed at the part's elements that stand for them, and the rules that are
// global in a document ("global": font faces, keyframes, counter styles, properties), hoisted. Names
// that are global in a document (font families, keyframes, counter styles, layers, registered custom
// properties) get a suffix of the page's site, so that pages of other sites cannot clash. Sizes in rem follow the page's root
// font size, which the part sets as --quiltpage-rem. Every address is resolved against the sheet it
// stands in; request.inline gives data: addresses to put in place of some (fonts, pictures).
// @page rules are left out: the joined document has one paper.
//
// Asked {list: true}, it gives only what the sheets need from outside: {unreadable} (the addresses
// of sheets it could not read, nor was given), {fonts} (the addresses of font files) and
// {pictures} (the other addresses in them). Else it gives {sheets: [{scoped, global}], frame,
// rootAttributes, bodyAttributes}: frame is the part's own style (its rem, and the background that
// the page's canvas takes from its body); the attributes are [name, value] pairs of <html> and
// <body> that styles key on.
function (request) {
    // @include csstext.js

    const SVG = 'http://www.w3.org/2000/svg';
    const given = request.given || {};
    const inline = request.inline || {};

    // A short name for the page's site.
    const siteSuffix = (() => {
        let hash = 2166136261;
        for (const c of location.origin)
            hash = Math.imul(hash ^ c.charCodeAt(0), 16777619) >>> 0;
        return '--qp' + hash.toString(36);
    })();

    const absolute = (value, base) => {
        try {
            return new URL(value, base).href;
        } catch (e) {
            return null;
        }
    };

    const unreadable = new Set();
    const fonts = new Set();
    const pictures = new Set();
    // The rules of a sheet, or null when its text is not known.
    const rulesOf = sheet => {
        try {
            return sheet.cssRules;
        } catch (e) {
            // Another site's sheet.
        }
        const text = given[sheet.href];
        if (text === undefined) {
            unreadable.add(sheet.href);
            return null;
        }
        const copy = new CSSStyleSheet();
        copy.replaceSync(text);
        return copy.cssRules;
    };

    // The sheets that apply, each with the address its relative addresses are resolved against. A
    // sheet of an SVG <style> stays in the markup, with its picture.
    const applying = [];
    for (const sheet of document.styleSheets) {
        if (!sheet.disabled && !(sheet.ownerNode && sheet.ownerNode.namespaceURI === SVG))
            applying.push(sheet);
    }
    applying.push(...document.adoptedStyleSheets);

    // The names that the page's sheets define, which get the site's suffix.
    const families = new Set();
    const keyframes = new Set();
    const counterStyles = new Set();
    const properties = new Set();
    const unquoted = name => name.trim().replace(/^(["'])(.*)\1$/, '$2');
    const collect = rules => {
        for (const rule of rules) {
            if (rule instanceof CSSImportRule) {
                const imported = rule.styleSheet && rulesOf(rule.styleSheet);
                if (imported)
                    collect(imported);
            } else if (rule instanceof CSSFontFaceRule) {
                families.add(unquoted(rule.style.getPropertyValue('font-family')));
            } else if (rule instanceof CSSKeyframesRule) {
                keyframes.add(rule.name);
            } else if (rule instanceof CSSCounterStyleRule) {
                counterStyles.add(rule.name);
            } else if (rule instanceof CSSPropertyRule) {
                properties.add(rule.name);
            } else if (rule.cssRules) {
                collect(rule.cssRules);
            }
        }
    };
    for (const sheet of applying) {
        const rules = rulesOf(sheet);
        if (rules)
            collect(rules);
    }
    const layerName = name => name.split('.').map(part => part + siteSuffix).join('.');

    // A list of font families with the page's own ones renamed.
    const renamedFamilies = list => splitOutside(list, ',').map(item => {
        const family = unquoted(item);
        return families.has(family) ? ' "' + family + siteSuffix + '"' : item;
    }).join(',');
    // The font shorthand: the families follow its size (and line height).
    const renamedFont = value => {
        const size = /(?:^|\s)(?:[\d.]+[a-z%]*|calc\([^)]*\)|xx?-small|x?x?-large|small|medium|larger|smaller)(?:\s*\/\s*\S+)?\s+/gi;
        let familiesAt = -1;
        for (const match of value.matchAll(size))
            familiesAt = match.index + match[0].length;
        return familiesAt < 0 ? value : value.slice(0, familiesAt) + renamedFamilies(value.slice(familiesAt)).trim();
    };
    // A registered custom property holds for the whole document: the page's own are renamed
    // wherever its sheets name them (in var(), as a declaration's name, in transitions).
    const renamedProperties = text => properties.size === 0 ? text : text.replace(
        /(?<![\w-])--[A-Za-z0-9_-]+/g, name => properties.has(name) ? name + siteSuffix : name);
    const renamedWords = (value, names) => value.replace(/-?[A-Za-z_][\w-]*/g, word => names.has(word) ? word + siteSuffix : word);
    // Sizes in rem follow the page's root, not the joined document's.
    const withPageRem = value => value.replace(/(^|[^\w.-])(-?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)rem(?![\w-])/gi,
                                               (all, before, number) => before + 'calc(' + number + ' * var(--quiltpage-rem, 1rem))');
    // Each url() resolved against the sheet, or in its data address when one is given for it.
    const withAddresses = (value, base, found) => rewrittenCss(value, reference => {
        const address = absolute(reference, base);
        if (address === null || address.startsWith('data:'))
            return null;
        found.add(address);
        return inline[address] ?? address;
    });

    // A declaration block, its values made to stand in the part.
    const declarations = (block, base) => splitOutside(block, ';').map(declaration => {
        const colon = declaration.indexOf(':');
        if (colon < 0)
            return declaration;
        const name = declaration.slice(0, colon).trim().toLowerCase();
        let value = renamedProperties(withAddresses(declaration.slice(colon + 1), base, pictures));
        if (!name.startsWith('--'))
            value = withPageRem(value);
        if (name === 'font-family' || name.startsWith('--'))
            value = renamedFamilies(value);
        else if (name === 'font')
            value = renamedFont(value);
        if (name === 'animation' || name === 'animation-name' || name.startsWith('--'))
            value = renamedWords(value, keyframes);
        if (name === 'list-style' || name === 'list-style-type')
            value = renamedWords(value, counterStyles);
        return ' ' + renamedProperties(declaration.slice(0, colon).trim()) + ':' + value;
    }).join(';');

    // html, :root and body are the elements of the part that stand for them, as specific as they.
    const STANDS_FOR = {'html': 'quiltpage-html', ':root': '[data-quiltpage-root]', 'body': 'quiltpage-body'};
    const scopedSelector = selector => {
        let out = '';
        let depth = 0;
        let quote = null;
        for (let at = 0; at < selector.length;) {
            const c = selector[at];
            if (quote) {
                out += c;
                if (c === '\\')
                    out += selector[++at] ?? '';
                else if (c === quote)
                    quote = null;
                ++at;
                continue;
            }
            if (c === '"' || c === "'")
                quote = c;
            else if (c === '[')
                ++depth;
            else if (c === ']')
                --depth;
            const before = out.length === 0 ? ' ' : out[out.length - 1];
            const word = /^(html|body|:root)(?![\w-])/i.exec(selector.slice(at));
            if (depth === 0 && word && (word[1] === ':root' || /[\s>+~,(]/.test(before))) {
                out += STANDS_FOR[word[1].toLowerCase()];
                at += word[1].length;
                continue;
            }
            out += c;
            ++at;
        }
        return out;
    };

    const prelude = rule => rule.cssText.slice(0, rule.cssText.indexOf('{')).trim();
    const wrapped = (header, text) => text ? header + ' { ' + text + ' }' : '';

    // The rules of a sheet as they stand in the part: {scoped, global}.
    const transformed = (rules, base) => {
        let scoped = '';
        let global = '';
        const add = inner => {
            scoped += inner.scoped;
            global += inner.global;
        };
        for (const rule of rules) {
            if (rule instanceof CSSImportRule) {
                const imported = rule.styleSheet && rulesOf(rule.styleSheet);
                if (!imported)
                    continue;
                let inner = transformed(imported, rule.styleSheet.href || base);
                const media = rule.media.mediaText;
                if (media && media !== 'all')
                    inner = {scoped: wrapped('@media ' + media, inner.scoped), global: wrapped('@media ' + media, inner.global)};
                if (rule.layerName !== null)
                    inner.scoped = wrapped('@layer' + (rule.layerName ? ' ' + layerName(rule.layerName) : ''), inner.scoped);
                add(inner);
            } else if (rule instanceof CSSStyleRule) {
                const nested = rule.cssRules && rule.cssRules.length > 0 ? transformed(rule.cssRules, base)
                                                                          : {scoped: '', global: ''};
                scoped += scopedSelector(rule.selectorText) + ' {' + declarations(rule.style.cssText, base) +
                          (nested.scoped ? ' ' + nested.scoped : '') + ' }';
                global += nested.global;
            } else if (rule instanceof CSSFontFaceRule) {
                const style = rule.style;
                let text = '';
                for (let i = 0; i < style.length; ++i) {
                    const name = style[i];
                    let value = style.getPropertyValue(name);
                    if (name === 'font-family')
                        value = '"' + unquoted(value) + siteSuffix + '"';
                    else if (name === 'src')
                        value = withAddresses(value, base, fonts);
                    text += ' ' + name + ': ' + value + ';';
                }
                global += '@font-face {' + text + ' }';
            } else if (rule instanceof CSSKeyframesRule) {
                global += '@keyframes ' + rule.name + siteSuffix + ' {' +
                          [...rule.cssRules].map(frame => ' ' + frame.keyText + ' {' +
                                                          declarations(frame.style.cssText, base) + ' }').join('') + ' }';
            } else if (rule instanceof CSSCounterStyleRule) {
                global += rule.cssText.replace(/^@counter-style\s+\S+/, '@counter-style ' + rule.name + siteSuffix);
            } else if (rule instanceof CSSPropertyRule) {
                global += '@property ' + rule.name + siteSuffix + rule.cssText.slice(rule.cssText.indexOf('{') - 1);
            } else if (rule instanceof CSSFontFeatureValuesRule ||
                       (typeof CSSFontPaletteValuesRule !== 'undefined' && rule instanceof CSSFontPaletteValuesRule)) {
                global += rule.cssText;
            } else if (rule instanceof CSSPageRule || rule instanceof CSSNamespaceRule) {
                // One paper for the whole book; namespaces stand only at the top of a sheet.
            } else if (rule instanceof CSSLayerStatementRule) {
                scoped += '@layer ' + [...rule.nameList].map(layerName).join(', ') + ';';
            } else if (rule instanceof CSSLayerBlockRule) {
                const inner = transformed(rule.cssRules, base);
                scoped += wrapped('@layer' + (rule.name ? ' ' + layerName(rule.name) : ''), inner.scoped);
                global += inner.global;
            } else if (rule.cssRules) {
                const inner = transformed(rule.cssRules, base);
                const header = prelude(rule);
                scoped += wrapped(header, inner.scoped);
                global += rule instanceof CSSMediaRule || rule instanceof CSSSupportsRule ? wrapped(header, inner.global)
                                                                                           : inner.global;
            } else {
                scoped += rule.cssText;
            }
        }
        return {scoped, global};
    };

    const sheets = [];
    for (const sheet of applying) {
        const rules = rulesOf(sheet);
        if (!rules)
            continue;
        let styles = transformed(rules, sheet.href || document.baseURI);
        const media = sheet.media.mediaText;
        if (media && media !== 'all')
            styles = {scoped: wrapped('@media ' + media, styles.scoped), global: wrapped('@media ' + media, styles.global)};
        sheets.push(styles);
    }
    if (request.list)
        return {unreadable: [...unreadable], fonts: [...fonts], pictures: [...pictures].filter(a => !fonts.has(a))};

    // The page's canvas takes the background of its <html>, else of its <body>.
    const root = document.documentElement;
    const body = document.body;
    const rootStyle = getComputedStyle(root);
    let frame = '--quiltpage-rem: ' + rootStyle.fontSize + ';';
    if (body && rootStyle.backgroundColor === 'rgba(0, 0, 0, 0)' && rootStyle.backgroundImage === 'none') {
        const bodyStyle = getComputedStyle(body);
        frame += ' background-color: ' + bodyStyle.backgroundColor + ';';
        if (bodyStyle.backgroundImage !== 'none')
            frame += ' background-image: ' + withAddresses(bodyStyle.backgroundImage, document.baseURI, pictures) + ';';
    }
    const keyed = element => element ? [...element.attributes]
        .filter(a => a.namespaceURI === null && (['class', 'id', 'lang', 'dir', 'style'].includes(a.name) ||
                                                  a.name.startsWith('data-')))
        .map(a => [a.name, a.value]) : [];
    return {sheets, frame, rootAttributes: keyed(root), bodyAttributes: keyed(body)};
}
