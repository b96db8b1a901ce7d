# The article the window and the page link to; its host is a build setting.
set(BRAMBLET_ARTICLE_HOST "www.example.org" CACHE STRING "Host of the article address the window links to")
set(BRAMBLET_ARTICLE_ADDRESS "http://${BRAMBLET_ARTICLE_HOST}/2010/02/tear-down-and-hacking-around-gumpack-camera/")
