    // Part of the page's read (bodymarkup.js), with the main content only, of a page that marks none,
    // asked for {siteBars: true}: the blocks of the page that may be bars its site repeats on its
    // pages (a header, a menu, a Prev/Next bar, a banner), for the joined file to leave out those that
    // other pages of the site have too.
    // The page's content is found as pagecontent.js tells, and nothing in it is a block. Each element
    // beside the way down to it is a block (in a run of those before it, or after it), and so is each
    // child of a body that holds its text itself, but for those that hold text of the page (headings,
    // paragraphs of words of their own) or nothing at all. Each comes with what tells whether another page has it
    // too: where it stands (the names and classes of its elements from the body, and its place among
    // its siblings, from the start and from the end), hashes of its markup and of its text, how much
    // text it holds, what each of its links says first (those that say something), whether it lists
    // the content's own places (a table of contents) and whether it is a menu (navigation, a side bar,
    // a search, links to the pages before and after).
    //
    // siteBlocks(body, wanted, copyOf) finds them (when wanted), mark(copyDocument, nonce) puts a
    // comment before and after each in the copy (whether there are any), and placed(read) gives the
    // read with the comments taken out of its markup and references and each block where it stood,
    // and how much text the body holds.
    const siteBlocks = (body, wanted, copyOf) => {
        const blocks = [];
        const hashOf = text => {
            let h1 = 0xdeadbeef, h2 = 0x41c6ce57;
            for (let i = 0; i < text.length; ++i) {
                const c = text.charCodeAt(i);
                h1 = Math.imul(h1 ^ c, 2654435761);
                h2 = Math.imul(h2 ^ c, 1597334677);
            }
            h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
            h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
            return (h2 >>> 0).toString(16).padStart(8, '0') + (h1 >>> 0).toString(16).padStart(8, '0');
        };
        // What a link says first: its first text, or the alternative text of a picture before it ("Next"
        // in <a><b>Next</b> Chapter 2</a>).
        const linkLabel = link => {
            const walker = document.createTreeWalker(link, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
            for (let node = walker.nextNode(); node; node = walker.nextNode()) {
                const text = node.nodeType === Node.TEXT_NODE ? node.data : node.localName === 'img' ? node.alt ?? '' : '';
                if (text.trim())
                    return text.replace(/\s+/g, ' ').trim();
            }
            return '';
        };
        const placeOf = element => {
            const names = [];
            for (let at = element; at && at !== body; at = at.parentElement)
                names.unshift(at.localName + [...at.classList].sort().map(name => '.' + name).join(''));
            return names.join('>');
        };
        // What shows something without text (a logo, a banner picture).
        const PICTURES = 'img, svg, picture, video, canvas, iframe, object, embed';
        // What holds text rather than a bar where a body holds its text itself.
        const TEXT = new Set(['p', 'pre', 'blockquote', 'figure']);
        // Whether most of an element's links lead to the page before, after or above it.
        const navigates = element => {
            const links = [...element.querySelectorAll('a[href]')];
            const leading = links.filter(link => link.matches('[rel~=prev i], [rel~=previous i], [rel~=next i], [rel~=up i]'));
            return leading.length * 2 > links.length;
        };
        // Whether a block is a table of the page's own contents: half its text or more links to places in the content.
        const listsContent = (element, content) => {
            const text = textOf(element).length;
            const targetOf = link => {
                try {
                    return document.getElementById(decodeURIComponent(link.hash.slice(1)));
                } catch (e) {
                    return null; // not a name: "#%E0"
                }
            };
            const inPage = [...element.querySelectorAll('a[href^="#"]')].filter(link => {
                const target = link.hash.length > 1 && targetOf(link);
                return target && content.contains(target);
            });
            return text > 0 && inPage.reduce((sum, link) => sum + textOf(link).length, 0) * 2 >= text;
        };
        if (wanted) {
            // Only what stands beside the way down to the page's content may be a bar; in the content nothing
            // is, but where the body holds its text itself.
            const {content, steps} = contentWay(body);
            steps.forEach(({children, own}, level) => {
                const ownIndex = children.indexOf(own);
                children.forEach((child, index) => {
                    if (child === own || holdsPageText(child) || (!own && TEXT.has(child.localName) && proseLength(child) > 0))
                        return;
                    // An empty element (an anchor, a rule) tells nothing, and parts no run.
                    const text = textOf(child);
                    if (!text && !child.matches(PICTURES) && !child.querySelector(PICTURES))
                        return;
                    blocks.push({element: child, run: level * 2 + (own && index > ownIndex ? 1 : 0),
                                 place: placeOf(child), fromStart: index,
                                 fromEnd: children.length - 1 - index, markup: hashOf(child.outerHTML),
                                 text: text ? hashOf(text) : '', textLength: text.length,
                                 words: text.split(/\s+/).filter(word => word).length,
                                 // A link that says nothing (an icon without alternative text) tells no bar, nor
                                 // one to a place in the page (a heading's permalink sign).
                                 linkTexts: [...child.querySelectorAll('a[href]:not([href^="#"])')].map(linkLabel)
                                                .filter(label => label),
                                 listsContent: listsContent(child, content),
                                 menu: child.matches(MENUS) || navigates(child)});
                });
            });
        }
        const textLength = blocks.length > 0 ? textOf(body).length : 0;
        // Each block stands between two comments of the copy; once the markup is made, they give way
        // to where it stands there.
        let BLOCK = '';
        const mark = (copyDocument, nonce) => {
            BLOCK = 'quiltpage-block-' + nonce + '-';
            blocks.forEach((block, index) => {
                const copied = copyOf(block.element);
                if (!copied)
                    return;
                copied.before(copyDocument.createComment(BLOCK + index));
                copied.after(copyDocument.createComment('/' + BLOCK + index));
            });
            return blocks.length > 0;
        };
        const placed = read => {
            if (blocks.length === 0)
                return read;
            const marks = [...read.markup.matchAll(new RegExp('<!--(/?)' + BLOCK + '(\\d+)-->', 'g'))];
            let markup = '';
            let copied = 0;
            const found = [];
            for (const mark of marks) {
                markup += read.markup.slice(copied, mark.index);
                const block = blocks[Number(mark[2])];
                if (mark[1])
                    found.push({at: block.at, length: markup.length - block.at, run: block.run, place: block.place,
                                fromStart: block.fromStart, fromEnd: block.fromEnd, markup: block.markup,
                                text: block.text, textLength: block.textLength, linkTexts: block.linkTexts,
                                words: block.words, listsContent: block.listsContent, menu: block.menu});
                else
                    block.at = markup.length;
                copied = mark.index + mark[0].length;
            }
            markup += read.markup.slice(copied);
            // What stood after each mark moves back by the marks before it.
            const shifts = [];
            let removed = 0;
            for (const mark of marks)
                shifts.push([mark.index, removed += mark[0].length]);
            for (const reference of read.references ?? []) {
                let shift = 0;
                for (const [at, total] of shifts) {
                    if (at >= reference.at)
                        break;
                    shift = total;
                }
                reference.at -= shift;
            }
            return Object.assign(read, {markup, blocks: found, textLength});
        };
        return {mark, placed};
    };
