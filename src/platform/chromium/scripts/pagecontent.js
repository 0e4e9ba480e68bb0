    // Where the text of a page that marks no main content stands (siteblocks.js, links.js). From the body
    // down, the child that holds most of the text that is not links (of all the text, on a page of links)
    // is looked into, until one holds the page's own text (headings or paragraphs of its own, or beside
    // the child that holds most) or none holds most: that one holds the page's content.
    //
    // contentWay(body) gives {content, steps}: each step a parent looked into (the body always), as its
    // children (but scripts, styles and the like) and the one of them that holds most (null: none).
    // holdsPageText(element) tells whether an element holds text of the page (a heading, a paragraph of
    // its own words), being none of the site's landmarks: its MENUS, its header and its footer (a header
    // or footer is the site's unless it stands in a section of the page, as an article's own does).
    const MENUS = 'nav, aside, [role~=navigation i], [role~=complementary i], [role~=search i]';
    const HEADINGS = 'h1, h2, h3, h4, h5, h6';
    const proseLength = element => element.textContent.length -
                                   [...element.querySelectorAll('a')].reduce((sum, link) => sum + link.textContent.length, 0);
    const isLandmark = element =>
        element.matches(MENUS + ', [role~=banner i], [role~=contentinfo i]') ||
        ((element.localName === 'header' || element.localName === 'footer') &&
         !element.parentElement.closest('article, aside, main, nav, section, [role~=main i]'));
    const holdsPageText = element => !isLandmark(element) &&
                                     (element.matches(HEADINGS) || element.querySelector(HEADINGS) !== null ||
                                      [element, ...element.querySelectorAll('p')].some(
                                          p => p.localName === 'p' && proseLength(p) >= 100));
    const contentWay = body => {
        const SKIPPED = new Set(['script', 'style', 'template', 'link', 'meta', 'noscript']);
        const holdsProse = element => [...element.children].some(
            child => /^(h[1-6]|p)$/.test(child.localName) && child.textContent.trim());
        const steps = [];
        let content = body;
        for (let parent = body; parent;) {
            const children = [...parent.children].filter(child => !SKIPPED.has(child.localName));
            const prose = proseLength(parent);
            const byProse = prose * 10 >= parent.textContent.length;
            const share = child => byProse ? proseLength(child) * 2 > prose
                                           : child.textContent.length * 2 > parent.textContent.length;
            const dominant = parent !== body && holdsProse(parent) ? null : children.find(share) ?? null;
            const lookedInto = dominant && !children.some(child => child !== dominant && holdsPageText(child));
            if (lookedInto || parent === body)
                steps.push({children, own: dominant});
            if (!lookedInto)
                break;
            parent = content = dominant;
        }
        return {content, steps};
    };
