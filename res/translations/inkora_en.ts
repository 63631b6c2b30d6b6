<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Autosave</name>
    <message>
        <source>是否恢复 %1 时未保存的绘图？</source>
        <translation>Restore the unsaved drawing from %1?</translation>
    </message>
    <message>
        <source>未保存的绘图的恢复文件已损坏，无法恢复。它已保留为“%1”。
%2</source>
        <translation>The recovery file of an unsaved drawing is damaged and cannot be restored. It was kept as &quot;%1&quot;.
%2</translation>
    </message>
    <message>
        <source>未保存的绘图的恢复文件“%1”已损坏，无法恢复，也无法移开；它保持原样。
%2</source>
        <translation>The recovery file &quot;%1&quot; of an unsaved drawing is damaged and cannot be restored or moved aside; it was left as it is.
%2</translation>
    </message>
    <message>
        <source>恢复(&amp;R)</source>
        <translation>&amp;Restore</translation>
    </message>
    <message>
        <source>放弃(&amp;D)</source>
        <translation>&amp;Discard</translation>
    </message>
</context>
<context>
    <name>Board</name>
    <message>
        <source>拒绝访问</source>
        <translation>access refused</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>正在重连</source>
        <translation>reconnecting</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>offline</translation>
    </message>
    <message>
        <source>画板 %1：%2</source>
        <translation>Board %1: %2</translation>
    </message>
    <message>
        <source>服务器拒绝加入画板“%1”：%2
请检查地址中的用户名和密码。</source>
        <translation>The server refused to let you join the board &quot;%1&quot;: %2
Check the user name and password in the address.</translation>
    </message>
</context>
<context>
    <name>CAboutDlg</name>
    <message>
        <source>关闭购买</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>其他产品浏览</source>
        <translation>Other products</translation>
    </message>
    <message>
        <source>购买 Inkora 源代码 电话：010-5550-0188</source>
        <translation>Buy the Inkora source code  Tel. 010-5550-0188</translation>
    </message>
    <message>
        <source>Inkora 源代码购买指南</source>
        <translation>How to buy the Inkora source code</translation>
    </message>
    <message>
        <source>联系人：林工 手机：13955500188 即时通讯：55500188</source>
        <translation>Contact: Mr Lin  Mobile: 13955500188  Messenger: 55500188</translation>
    </message>
    <message>
        <source>单点300元 多点800元</source>
        <translation>Single touch 300 yuan, multi-touch 800 yuan</translation>
    </message>
</context>
<context>
    <name>CDlgBoard</name>
    <message>
        <source>加入</source>
        <translation>Join</translation>
    </message>
    <message>
        <source>离开画板</source>
        <translation>Leave the board</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>共享画板</source>
        <translation>Shared board</translation>
    </message>
    <message>
        <source>画板地址（redis://[用户:密码@]主机:端口/名称）：</source>
        <translation>Board address (redis://[user:password@]host:port/name):</translation>
    </message>
    <message>
        <source>当前画板：%1。加入另一个画板的地址：</source>
        <translation>On board %1. Address of another board to join:</translation>
    </message>
    <message>
        <source>地址有误：%1</source>
        <translation>Wrong address: %1</translation>
    </message>
</context>
<context>
    <name>CDlgSetWidth</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>设置线宽</source>
        <translation>Set Width</translation>
    </message>
    <message>
        <source>线宽（1-20）：</source>
        <translation>Width (1-20):</translation>
    </message>
    <message>
        <source>线宽必须是 1 到 20 之间的整数。</source>
        <translation>The width must be a whole number from 1 to 20.</translation>
    </message>
</context>
<context>
    <name>CInkoraView</name>
    <message>
        <source>第 %1 / %2 页</source>
        <translation>page %1 / %2</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>用法：inkora [选项]... [FILE]
多点触控墨迹画布：用鼠标、手写笔或几根手指同时书写。
FILE 是要打开的绘图（.ink，或带笔画的 PNG）或图片（PNG、BMP、JPEG）。

      --board redis://[USER:PASSWORD@]HOST:PORT/NAME
                 与其他所有窗口一起在该 Redis 服务器的
                 共享画板 NAME 上书写
  -h, --help     显示本帮助并退出
      --version  显示版本并退出
  --             选项到此为止：之后的 FILE 可以以 &apos;-&apos; 开头

也接受 Qt 自己的选项，如 -platform NAME、-style NAME 和 -reverse。
语言依次取决于 LANGUAGE、LC_ALL、LC_MESSAGES 和 LANG：中文（zh*）
或英文。
</source>
        <translation>Usage: inkora [OPTION]... [FILE]
A multi-touch ink canvas: draw with the mouse, a pen or several fingers at once.
FILE, a drawing (.ink, or a PNG with its strokes) or a picture (PNG, BMP, JPEG), is opened.

      --board redis://[USER:PASSWORD@]HOST:PORT/NAME
                 draw on the shared board NAME of that Redis server with
                 every other window on it
  -h, --help     show this help and exit
      --version  show the version and exit
  --             end of options: a FILE may then start with &apos;-&apos;

Qt&apos;s own options such as -platform NAME, -style NAME and -reverse are accepted.
The language follows LANGUAGE, then LC_ALL, LC_MESSAGES and LANG: Chinese (zh*)
or English.
</translation>
    </message>
    <message>
        <source>请用 &apos;inkora --help&apos; 查看更多信息。
</source>
        <translation>Try &apos;inkora --help&apos; for more information.
</translation>
    </message>
</context>
<context>
    <name>FileDialog</name>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>导出回放</source>
        <translation>Export Replay</translation>
    </message>
    <message>
        <source>WebM 视频 (*.webm);;WebP 动画 (*.webp)</source>
        <translation>WebM video (*.webm);;Animated WebP (*.webp)</translation>
    </message>
    <message>
        <source>导出 PDF</source>
        <translation>Export PDF</translation>
    </message>
    <message>
        <source>PDF 文档 (*.pdf)</source>
        <translation>PDF documents (*.pdf)</translation>
    </message>
</context>
<context>
    <name>FrameworkText</name>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>无标题</source>
        <translation>Untitled</translation>
    </message>
    <message>
        <source>是否将更改保存到 %1?</source>
        <translation>Save changes to %1?</translation>
    </message>
    <message>
        <source>无法打开文件“%1”。
%2</source>
        <translation>Cannot open the file &quot;%1&quot;.
%2</translation>
    </message>
    <message>
        <source>无法保存文件“%1”，文档仍未保存。
%2</source>
        <translation>Cannot save the file &quot;%1&quot;; the document is still unsaved.
%2</translation>
    </message>
    <message>
        <source>它既不是空文件，也不是能读取的 PNG、BMP 或 JPEG 图片。</source>
        <translation>It is neither an empty file nor a readable PNG, BMP or JPEG picture.</translation>
    </message>
    <message>
        <source>文件不存在或无法读取。</source>
        <translation>The file does not exist or cannot be read.</translation>
    </message>
    <message>
        <source>窗口太小，没有可保存的画布。</source>
        <translation>The window is too small: there is no canvas to save.</translation>
    </message>
    <message>
        <source>无法开始打印：打印机或输出文件不可用。</source>
        <translation>Cannot start printing: the printer or output file is not available.</translation>
    </message>
    <message>
        <source>是(&amp;Y)</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>否(&amp;N)</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>图片太大（%1 × %2 像素），画布容纳不下；当前的画保持不变。</source>
        <translation>The picture is too large (%1 × %2 pixels) for a canvas; the current drawing is kept.</translation>
    </message>
    <message>
        <source>图片不完整或已损坏。</source>
        <translation>The picture is incomplete or damaged.</translation>
    </message>
    <message>
        <source>图片太大，画布容纳不下。</source>
        <translation>The picture is too large for a canvas.</translation>
    </message>
    <message>
        <source>文件“%1”中保存的笔画已损坏，无法再编辑；现在作为图片打开。</source>
        <translation>The strokes saved in “%1” are damaged and can no longer be edited; the file opens as a picture.</translation>
    </message>
    <message>
        <source>无法打开墨迹脚本。
%1</source>
        <translation>Cannot open the ink script.
%1</translation>
    </message>
    <message>
        <source>Inkora 绘图 (*.png);;Inkora 墨迹脚本 (*.ink)</source>
        <translation>Inkora drawing (*.png);;Inkora ink script (*.ink)</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png);;BMP 图片 (*.bmp);;JPEG 图片 (*.jpg *.jpeg)</source>
        <translation>PNG pictures (*.png);;BMP pictures (*.bmp);;JPEG pictures (*.jpg *.jpeg)</translation>
    </message>
    <message>
        <source>导出图片（笔画不能再编辑）</source>
        <translation>Export Picture (the strokes will not be editable)</translation>
    </message>
    <message>
        <source>“%1”是普通图片：其中的笔画以后不能再撤销或编辑。
是否导出这样一份图片？绘图本身仍按原来的名称保存。</source>
        <translation>“%1” is a flat picture: its strokes can no longer be undone or edited.
Export such a picture? The drawing itself keeps its own name.</translation>
    </message>
    <message>
        <source>“%1”是这幅画打开时的原图。是否用画（带笔画）替换原图？</source>
        <translation>“%1” is the picture this drawing was begun on. Replace the picture with the drawing (and its strokes)?</translation>
    </message>
    <message>
        <source>%1 · 画板 %2</source>
        <translation>%1 · board %2</translation>
    </message>
    <message>
        <source>“%1”是这幅画自己的文件。导出的普通图片会替换它，其中的笔画就丢失了。是否仍然导出？</source>
        <translation>“%1” is this drawing’s own file. The flat picture would replace it, and its strokes would be lost. Export anyway?</translation>
    </message>
    <message>
        <source>这幅画有 %2 页，PNG 图片“%1”只能保存一页。
是：只把当前的第 %3 页保存为这个 PNG（文档仍按原来的名称，其他页不保存）。
否：把所有页保存为 .ink 文件。</source>
        <translation>This drawing has %2 pages; the PNG picture “%1” holds only one.
Yes: save only the current page, page %3, as this PNG (the document keeps its name; the other pages are not saved).
No: save every page as an .ink file.</translation>
    </message>
    <message>
        <source>绘图、PDF 和图片 (*.ink *.pdf *.png *.bmp *.jpg *.jpeg *.gif *.ppm);;Inkora 绘图 (*.ink *.png);;PDF 文件 (*.pdf);;图片 (*.png *.bmp *.jpg *.jpeg *.gif *.ppm);;所有文件 (*)</source>
        <translation>Drawings, PDF and pictures (*.ink *.pdf *.png *.bmp *.jpg *.jpeg *.gif *.ppm);;Inkora drawings (*.ink *.png);;PDF files (*.pdf);;Pictures (*.png *.bmp *.jpg *.jpeg *.gif *.ppm);;All files (*)</translation>
    </message>
    <message>
        <source>无法打开 PDF 文件“%1”，当前的画保持不变。
%2</source>
        <translation>Cannot open the PDF file “%1”; the current drawing is kept.
%2</translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>新建	Ctrl+N(&amp;N)</source>
        <translation>&amp;New	Ctrl+N</translation>
    </message>
    <message>
        <source>打开...	Ctrl+O(&amp;O)</source>
        <translation>&amp;Open...	Ctrl+O</translation>
    </message>
    <message>
        <source>保存	Ctrl+S(&amp;S)</source>
        <translation>&amp;Save	Ctrl+S</translation>
    </message>
    <message>
        <source>另存为(&amp;A)...</source>
        <translation>Save &amp;As...</translation>
    </message>
    <message>
        <source>打印...	Ctrl+P(&amp;P)</source>
        <translation>&amp;Print...	Ctrl+P</translation>
    </message>
    <message>
        <source>打印预览(&amp;V)</source>
        <translation>Print Pre&amp;view</translation>
    </message>
    <message>
        <source>打印设置(&amp;R)...</source>
        <translation>P&amp;rint Setup...</translation>
    </message>
    <message>
        <source>最近的文件</source>
        <translation>Recent File</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>视图(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>工具栏(&amp;T)</source>
        <translation>&amp;Toolbar</translation>
    </message>
    <message>
        <source>状态栏(&amp;S)</source>
        <translation>&amp;Status Bar</translation>
    </message>
    <message>
        <source>画笔</source>
        <translation>Pen</translation>
    </message>
    <message>
        <source>毛笔</source>
        <translation>Brush</translation>
    </message>
    <message>
        <source>荧光笔</source>
        <translation>Highlighter</translation>
    </message>
    <message>
        <source>水笔</source>
        <translation>Water Pen</translation>
    </message>
    <message>
        <source>直线</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>设置线宽</source>
        <translation>Set Width</translation>
    </message>
    <message>
        <source>设置颜色</source>
        <translation>Set Color</translation>
    </message>
    <message>
        <source>设置背景颜色</source>
        <translation>Set Background Color</translation>
    </message>
    <message>
        <source>擦除所有</source>
        <translation>Erase All</translation>
    </message>
    <message>
        <source>鼠标模式</source>
        <translation>Mouse Mode</translation>
    </message>
    <message>
        <source>源代码获取(&amp;H)</source>
        <translation>Source &amp;Code</translation>
    </message>
    <message>
        <source>购买方式(&amp;A)...</source>
        <translation>&amp;How to Buy...</translation>
    </message>
    <message>
        <source>工具栏</source>
        <translation>Toolbar</translation>
    </message>
    <message>
        <source>编辑(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>撤销	Ctrl+Z(&amp;U)</source>
        <translation>&amp;Undo	Ctrl+Z</translation>
    </message>
    <message>
        <source>重做	Ctrl+Y(&amp;R)</source>
        <translation>&amp;Redo	Ctrl+Y</translation>
    </message>
    <message>
        <source>橡皮擦</source>
        <translation>Eraser</translation>
    </message>
    <message>
        <source>笔画橡皮擦</source>
        <translation>Stroke Eraser</translation>
    </message>
    <message>
        <source>共享画板(&amp;B)...</source>
        <translation>Shared &amp;Board...</translation>
    </message>
    <message>
        <source>导出图片(&amp;E)...</source>
        <translation>&amp;Export Picture...</translation>
    </message>
    <message>
        <source>颜色和线宽(&amp;C)</source>
        <translation>&amp;Colours and Widths</translation>
    </message>
    <message>
        <source>放大(&amp;I)</source>
        <translation>Zoom &amp;In</translation>
    </message>
    <message>
        <source>缩小(&amp;O)</source>
        <translation>Zoom &amp;Out</translation>
    </message>
    <message>
        <source>整个画布(&amp;W)</source>
        <translation>&amp;Whole Canvas</translation>
    </message>
    <message>
        <source>100 %(&amp;1)</source>
        <translation>&amp;100 %</translation>
    </message>
    <message>
        <source>全屏(&amp;F)</source>
        <translation>&amp;Full Screen</translation>
    </message>
    <message>
        <source>菜单(&amp;M)</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>所有手指书写(&amp;A)</source>
        <translation>&amp;All Fingers Draw</translation>
    </message>
    <message>
        <source>双指移动缩放(&amp;G)</source>
        <translation>Two Fingers Pan and &amp;Zoom</translation>
    </message>
    <message>
        <source>手写笔书写(&amp;P)</source>
        <translation>Only the &amp;Pen Draws</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>剪切	Ctrl+X(&amp;T)</source>
        <translation>Cu&amp;t	Ctrl+X</translation>
    </message>
    <message>
        <source>复制	Ctrl+C(&amp;C)</source>
        <translation>&amp;Copy	Ctrl+C</translation>
    </message>
    <message>
        <source>粘贴	Ctrl+V(&amp;P)</source>
        <translation>&amp;Paste	Ctrl+V</translation>
    </message>
    <message>
        <source>创建副本	Ctrl+D(&amp;D)</source>
        <translation>&amp;Duplicate	Ctrl+D</translation>
    </message>
    <message>
        <source>删除	Del(&amp;L)</source>
        <translation>De&amp;lete	Del</translation>
    </message>
    <message>
        <source>全选	Ctrl+A(&amp;A)</source>
        <translation>Select &amp;All	Ctrl+A</translation>
    </message>
    <message>
        <source>上一页	PgUp(&amp;U)</source>
        <translation>Previous Pa&amp;ge	PgUp</translation>
    </message>
    <message>
        <source>下一页	PgDn(&amp;D)</source>
        <translation>Next Pag&amp;e	PgDn</translation>
    </message>
    <message>
        <source>插入页	Ctrl+Shift+N(&amp;N)</source>
        <translation>I&amp;nsert Page	Ctrl+Shift+N</translation>
    </message>
    <message>
        <source>删除页(&amp;X)</source>
        <translation>&amp;Delete Page</translation>
    </message>
    <message>
        <source>页面前移(&amp;B)</source>
        <translation>Move Page &amp;Back</translation>
    </message>
    <message>
        <source>页面后移(&amp;L)</source>
        <translation>Move Page &amp;Later</translation>
    </message>
    <message>
        <source>页面缩略图(&amp;H)</source>
        <translation>Page T&amp;humbnails</translation>
    </message>
    <message>
        <source>插入暂停点	Ctrl+Shift+P(&amp;I)</source>
        <translation>&amp;Insert Pause Point	Ctrl+Shift+P</translation>
    </message>
    <message>
        <source>回放	Ctrl+R(&amp;R)</source>
        <translation>&amp;Replay	Ctrl+R</translation>
    </message>
    <message>
        <source>空白纸(&amp;K)</source>
        <translation>P&amp;lain Paper</translation>
    </message>
    <message>
        <source>横线纸(&amp;R)</source>
        <translation>&amp;Ruled Paper</translation>
    </message>
    <message>
        <source>方格纸(&amp;Q)</source>
        <translation>S&amp;quared Paper</translation>
    </message>
    <message>
        <source>导出回放(&amp;Y)...</source>
        <translation>Export Repla&amp;y...</translation>
    </message>
    <message>
        <source>点阵纸(&amp;Y)</source>
        <translation>D&amp;otted Paper</translation>
    </message>
    <message>
        <source>导出 PDF(&amp;D)...</source>
        <translation>Export P&amp;DF...</translation>
    </message>
</context>
<context>
    <name>Notice</name>
    <message>
        <source>砚川软件 联系方式：inkora@example.com</source>
        <translation>Yanchuan Software  Contact: inkora@example.com</translation>
    </message>
    <message>
        <source>砚川软件使用说明：</source>
        <translation>How to use Yanchuan Software:</translation>
    </message>
    <message>
        <source>1 在菜单中可选择画笔、毛笔、荧光笔、水笔和直线</source>
        <translation>1 Choose the pen, brush, highlighter, water pen or line in the Tools menu</translation>
    </message>
    <message>
        <source>2 毛笔写得越快，笔画越细越淡，每一笔的开头由细变粗</source>
        <translation>2 The faster the brush moves, the thinner and paler its stroke; each stroke starts thin and widens</translation>
    </message>
    <message>
        <source>3 在菜单中点击设置线宽可改变笔的粗细（最大20）</source>
        <translation>3 Set Width in the menu changes the width of the pen (20 at most)</translation>
    </message>
    <message>
        <source>4 在菜单中点击设置颜色可改变笔的颜色</source>
        <translation>4 Set Color in the menu changes the colour of the pen</translation>
    </message>
    <message>
        <source>5 在菜单中点击设置背景颜色可更换背景，画布随之清空</source>
        <translation>5 Set Background Color in the menu changes the background and clears the canvas</translation>
    </message>
    <message>
        <source>6 直线：先点起点，再点终点</source>
        <translation>6 Line: click the start, then the end</translation>
    </message>
    <message>
        <source>7 擦除所有或Ctrl+N清空画布</source>
        <translation>7 Erase All or Ctrl+N clears the canvas</translation>
    </message>
    <message>
        <source>8 保存把画布存为PNG图片，打印把整个画布缩放到一页纸上</source>
        <translation>8 Save stores the canvas as a PNG picture; Print fits the whole canvas on one page</translation>
    </message>
    <message>
        <source>9 在触摸屏上可以多人同时用多个手指书写</source>
        <translation>9 On a touch screen several people can write with several fingers at once</translation>
    </message>
    <message>
        <source>10如果鼠标书写无反应,请在菜单中点击鼠标模式</source>
        <translation>10 If the mouse does not write, choose Mouse Mode in the menu</translation>
    </message>
</context>
<context>
    <name>OpenProgress</name>
    <message>
        <source>正在打开 %1…</source>
        <translation>Opening %1…</translation>
    </message>
    <message>
        <source>正在取消…</source>
        <translation>Cancelling…</translation>
    </message>
</context>
<context>
    <name>PdfExport</name>
    <message>
        <source>正在导出 PDF...</source>
        <translation>Exporting the PDF...</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>无法导出 PDF“%1”。
%2</source>
        <translation>Cannot export the PDF “%1”.
%2</translation>
    </message>
</context>
<context>
    <name>PenChoices</name>
    <message>
        <source>黑色</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>白色</source>
        <translation>White</translation>
    </message>
    <message>
        <source>浅灰色</source>
        <translation>Light grey</translation>
    </message>
    <message>
        <source>灰色</source>
        <translation>Grey</translation>
    </message>
    <message>
        <source>红色</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>橙色</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>黄色</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>绿色</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>青色</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>蓝色</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>紫色</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>品红色</source>
        <translation>Magenta</translation>
    </message>
</context>
<context>
    <name>PenToolBar</name>
    <message>
        <source>颜色和线宽</source>
        <translation>Colours and widths</translation>
    </message>
    <message>
        <source>更多颜色...</source>
        <translation>More colours...</translation>
    </message>
    <message>
        <source>线宽 %1</source>
        <translation>Width %1</translation>
    </message>
</context>
<context>
    <name>Replay</name>
    <message>
        <source>已插入暂停点</source>
        <translation>Pause point inserted</translation>
    </message>
    <message>
        <source>这里已有暂停点</source>
        <translation>There is a pause point here already</translation>
    </message>
    <message>
        <source>后退一步 (←)</source>
        <translation>Step back (←)</translation>
    </message>
    <message>
        <source>播放/暂停 (空格)</source>
        <translation>Play/Pause (Space)</translation>
    </message>
    <message>
        <source>前进一步 (→)</source>
        <translation>Step forward (→)</translation>
    </message>
    <message>
        <source>按原速</source>
        <translation>As drawn</translation>
    </message>
    <message>
        <source>按书写时的节奏播放（停顿最多 1 秒）；不选则匀速</source>
        <translation>Play at the pace it was drawn (pauses at most 1 s); unchecked: an even pace</translation>
    </message>
    <message>
        <source>显示撤销的步骤</source>
        <translation>Show undone steps</translation>
    </message>
    <message>
        <source>退出回放 (Esc)</source>
        <translation>Leave the replay (Esc)</translation>
    </message>
    <message>
        <source>步骤 %1/%2  %3 / %4</source>
        <translation>Step %1/%2  %3 / %4</translation>
    </message>
</context>
<context>
    <name>ReplayExport</name>
    <message>
        <source>导出回放</source>
        <translation>Export Replay</translation>
    </message>
    <message>
        <source>每秒帧数：</source>
        <translation>Frames a second:</translation>
    </message>
    <message>
        <source>速度：</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>缩小到 1920 x 1080 以内</source>
        <translation>Scaled down to fit 1920 x 1080</translation>
    </message>
    <message>
        <source>画布大小（最大 3840 x 2160）</source>
        <translation>The canvas&apos;s size (at most 3840 x 2160)</translation>
    </message>
    <message>
        <source>大小：</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在导出回放...</source>
        <translation>Exporting the replay...</translation>
    </message>
</context>
<context>
    <name>Strings</name>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>直线</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>线宽</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>画笔</source>
        <translation>Pen</translation>
    </message>
    <message>
        <source>毛笔</source>
        <translation>Brush</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>荧光笔</source>
        <translation>Highlighter</translation>
    </message>
    <message>
        <source>水笔</source>
        <translation>Water pen</translation>
    </message>
    <message>
        <source>背景颜色</source>
        <translation>Background color</translation>
    </message>
    <message>
        <source>鼠标模式</source>
        <translation>Mouse mode</translation>
    </message>
    <message>
        <source>创建新文档
新建</source>
        <translation>Create a new document
New</translation>
    </message>
    <message>
        <source>打开现有文档
打开</source>
        <translation>Open an existing document
Open</translation>
    </message>
    <message>
        <source>关闭活动文档
关闭</source>
        <translation>Close the active document
Close</translation>
    </message>
    <message>
        <source>保存活动文档
保存</source>
        <translation>Save the active document
Save</translation>
    </message>
    <message>
        <source>用新名称保存活动文档
另存为</source>
        <translation>Save the active document with a new name
Save As</translation>
    </message>
    <message>
        <source>更改打印选项
页面设置</source>
        <translation>Change the printing options
Page Setup</translation>
    </message>
    <message>
        <source>更改打印机选项和打印选项
打印设置</source>
        <translation>Change the printer and printing options
Print Setup</translation>
    </message>
    <message>
        <source>打印活动文档
打印</source>
        <translation>Print the active document
Print</translation>
    </message>
    <message>
        <source>显示整页
打印预览</source>
        <translation>Display full pages
Print Preview</translation>
    </message>
    <message>
        <source>删除所选内容
删除</source>
        <translation>Erase the selection
Erase</translation>
    </message>
    <message>
        <source>全部删除
全部删除</source>
        <translation>Erase everything
Erase All</translation>
    </message>
    <message>
        <source>复制选定内容并将其放到剪贴板上
复制</source>
        <translation>Copy the selection and put it on the Clipboard
Copy</translation>
    </message>
    <message>
        <source>剪切选定内容并将其放到剪贴板上
剪切</source>
        <translation>Cut the selection and put it on the Clipboard
Cut</translation>
    </message>
    <message>
        <source>查找指定的文本
查找</source>
        <translation>Find the specified text
Find</translation>
    </message>
    <message>
        <source>插入剪贴板内容
粘贴</source>
        <translation>Insert Clipboard contents
Paste</translation>
    </message>
    <message>
        <source>重复上一操作
重复</source>
        <translation>Repeat the last action
Repeat</translation>
    </message>
    <message>
        <source>用其他文本替换特定的文本
替换</source>
        <translation>Replace specific text with different text
Replace</translation>
    </message>
    <message>
        <source>选定整个文档
全选</source>
        <translation>Select the entire document
Select All</translation>
    </message>
    <message>
        <source>将活动窗口拆分为多个窗格
拆分</source>
        <translation>Split the active window into panes
Split</translation>
    </message>
    <message>
        <source>显示源代码获取路径
关于</source>
        <translation>Show how to get the source code
About</translation>
    </message>
    <message>
        <source>退出应用程序；提示保存文档
退出</source>
        <translation>Quit the application; prompts to save documents
Exit</translation>
    </message>
    <message>
        <source>切换到下一个窗格
下一窗格</source>
        <translation>Switch to the next window pane
Next Pane</translation>
    </message>
    <message>
        <source>切换回上一个窗格
上一窗格</source>
        <translation>Switch back to the previous window pane
Previous Pane</translation>
    </message>
    <message>
        <source>显示或隐藏工具栏
切换工具栏</source>
        <translation>Show or hide the toolbar
Toggle Toolbar</translation>
    </message>
    <message>
        <source>显示或隐藏状态栏
切换状态栏</source>
        <translation>Show or hide the status bar
Toggle Status Bar</translation>
    </message>
    <message>
        <source>更改窗口大小</source>
        <translation>Change the window size</translation>
    </message>
    <message>
        <source>更改窗口位置</source>
        <translation>Change the window position</translation>
    </message>
    <message>
        <source>将窗口缩小为图标</source>
        <translation>Reduce the window to an icon</translation>
    </message>
    <message>
        <source>使窗口最大化显示</source>
        <translation>Enlarge the window to full size</translation>
    </message>
    <message>
        <source>切换到下一个文档窗口</source>
        <translation>Switch to the next document window</translation>
    </message>
    <message>
        <source>切换到前一个文档窗口</source>
        <translation>Switch to the previous document window</translation>
    </message>
    <message>
        <source>关闭活动窗口并提示保存文档</source>
        <translation>Close the active window and prompt to save the documents</translation>
    </message>
    <message>
        <source>将窗口恢复到正常大小</source>
        <translation>Restore the window to normal size</translation>
    </message>
    <message>
        <source>激活任务列表</source>
        <translation>Activate Task List</translation>
    </message>
    <message>
        <source>打开此文档</source>
        <translation>Open this document</translation>
    </message>
    <message>
        <source>放大画布
放大</source>
        <translation>Zoom in on the canvas
Zoom In</translation>
    </message>
    <message>
        <source>缩小画布
缩小</source>
        <translation>Zoom out of the canvas
Zoom Out</translation>
    </message>
    <message>
        <source>显示整个画布
整个画布</source>
        <translation>Show the whole canvas
Whole Canvas</translation>
    </message>
    <message>
        <source>橡皮擦：擦去经过处的墨迹，露出背景</source>
        <translation>Eraser: wipes the ink it passes over, showing the background</translation>
    </message>
    <message>
        <source>笔画橡皮擦：删除经过的整条笔画</source>
        <translation>Stroke eraser: removes every whole stroke it passes over</translation>
    </message>
    <message>
        <source>撤销上一步
撤销</source>
        <translation>Undo the last step
Undo</translation>
    </message>
    <message>
        <source>重做上一步撤销的操作
重做</source>
        <translation>Redo the last step undone
Redo</translation>
    </message>
    <message>
        <source>加入或离开共享画板：几台电脑一起在一个画板上书写
共享画板</source>
        <translation>Join or leave a shared board: several machines write on one board together
Shared board</translation>
    </message>
    <message>
        <source>把画布导出为普通图片（PNG、BMP、JPEG），图片中的笔画不能再编辑
导出图片</source>
        <translation>Export the canvas as a flat picture (PNG, BMP, JPEG) whose strokes cannot be edited
Export Picture</translation>
    </message>
    <message>
        <source>笔画变细一级
线宽减小</source>
        <translation>Make the pen one step thinner
Thinner</translation>
    </message>
    <message>
        <source>笔画变粗一级
线宽增大</source>
        <translation>Make the pen one step thicker
Thicker</translation>
    </message>
    <message>
        <source>按实际大小显示画布
100 %</source>
        <translation>Show the canvas at its actual size
100 %</translation>
    </message>
    <message>
        <source>让窗口占满屏幕，Esc 退出
全屏</source>
        <translation>Fill the screen with the window; Esc leaves
Full Screen</translation>
    </message>
    <message>
        <source>显示或隐藏颜色和线宽工具栏
切换颜色和线宽工具栏</source>
        <translation>Show or hide the colour and width toolbar
Toggle Colours and Widths</translation>
    </message>
    <message>
        <source>每个手指都书写
所有手指书写</source>
        <translation>Every finger draws
All Fingers Draw</translation>
    </message>
    <message>
        <source>一个手指书写，两个手指移动和缩放画布
双指移动缩放</source>
        <translation>One finger draws; two fingers pan and zoom the canvas
Two Fingers Pan and Zoom</translation>
    </message>
    <message>
        <source>只有手写笔书写，手指移动和缩放画布
手写笔书写</source>
        <translation>Only the pen draws; fingers pan and zoom the canvas
Pen Draws</translation>
    </message>
    <message>
        <source>选择墨迹：拖出套索（按住 Shift 拖出矩形），再移动、缩放、复制或删除
选择</source>
        <translation>Select ink: drag a lasso (with Shift a rectangle), then move, scale, copy or delete it
Select</translation>
    </message>
    <message>
        <source>选择画布上所有的墨迹
全选</source>
        <translation>Select all the ink on the canvas
Select All</translation>
    </message>
    <message>
        <source>删除选中的墨迹
删除</source>
        <translation>Delete the selected ink
Delete</translation>
    </message>
    <message>
        <source>复制一份选中的墨迹，放在旁边
创建副本</source>
        <translation>Make a copy of the selected ink beside it
Duplicate</translation>
    </message>
    <message>
        <source>转到下一页
下一页</source>
        <translation>Go to the next page
Next Page</translation>
    </message>
    <message>
        <source>转到上一页
上一页</source>
        <translation>Go to the previous page
Previous Page</translation>
    </message>
    <message>
        <source>在当前页之后插入一页，大小和背景与当前页相同
插入页</source>
        <translation>Insert a page after the current one, of its size and background
Insert Page</translation>
    </message>
    <message>
        <source>删除当前页（可以撤销）
删除页</source>
        <translation>Delete the current page (Undo brings it back)
Delete Page</translation>
    </message>
    <message>
        <source>把当前页向前移一位
页面前移</source>
        <translation>Move the current page one place earlier
Move Page Back</translation>
    </message>
    <message>
        <source>把当前页向后移一位
页面后移</source>
        <translation>Move the current page one place later
Move Page Later</translation>
    </message>
    <message>
        <source>当前页用空白纸，画布随之清空（可以撤销）
空白纸</source>
        <translation>Plain paper for the current page, which starts afresh (Undo brings it back)
Plain Paper</translation>
    </message>
    <message>
        <source>当前页用横线纸，画布随之清空（可以撤销）
横线纸</source>
        <translation>Ruled paper for the current page, which starts afresh (Undo brings it back)
Ruled Paper</translation>
    </message>
    <message>
        <source>当前页用方格纸，画布随之清空（可以撤销）
方格纸</source>
        <translation>Squared paper for the current page, which starts afresh (Undo brings it back)
Squared Paper</translation>
    </message>
    <message>
        <source>当前页用点阵纸，画布随之清空（可以撤销）
点阵纸</source>
        <translation>Dotted paper for the current page, which starts afresh (Undo brings it back)
Dotted Paper</translation>
    </message>
    <message>
        <source>显示或隐藏页面缩略图：点击转到该页，拖动调整页面顺序
页面缩略图</source>
        <translation>Show or hide the page thumbnails: click one to go to its page, drag it to move the page
Page Thumbnails</translation>
    </message>
</context>
<context>
    <name>View</name>
    <message>
        <source>切换鼠标模式成功</source>
        <translation>Switched to mouse mode</translation>
    </message>
    <message>
        <source>砚川软件</source>
        <translation>Yanchuan Software</translation>
    </message>
    <message>
        <source>剪贴板中的墨迹无法粘贴：%1</source>
        <translation>The ink on the clipboard cannot be pasted: %1</translation>
    </message>
    <message>
        <source>没有可以画出的墨迹</source>
        <translation>there is no ink a pen can draw</translation>
    </message>
    <message>
        <source>剪贴板中的图片无法粘贴：图片是空的或超出了大小限制</source>
        <translation>The picture on the clipboard cannot be pasted: it is empty or beyond the size limits</translation>
    </message>
    <message>
        <source>页面</source>
        <translation>Pages</translation>
    </message>
</context>
</TS>
