<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>AdvancedSettingsDialog</name>
    <message>
        <source>当前：按对象列表顺序打标
· 所有对象按图形列表顺序（可拖动排序）依次打标
· 相邻的同层对象仍合并为一批，按该层加工次数循环
· 不相邻的同层对象各自独立循环加工次数</source>
        <translation>Current: mark in object-list order
· All objects are marked in the order of the object list (drag to reorder)
· Adjacent objects on the same layer are still merged into one batch and repeated by that layer&apos;s mark count
· Non-adjacent objects on the same layer each repeat their own mark count</translation>
    </message>
    <message>
        <source>当前：按层号升序打标（默认）
· 先打完 0 层所有对象，再打 1 层……
· 同层内按对象列表顺序
· 每层按该层加工次数整体循环</source>
        <translation>Current: mark by layer number, ascending (default)
· All objects of layer 0 first, then layer 1…
· Within a layer, in object-list order
· Each layer is repeated as a whole by its mark count</translation>
    </message>
    <message>
        <source>高级设置</source>
        <translation>Advanced Settings</translation>
    </message>
    <message>
        <source>打标控制</source>
        <translation>Marking Control</translation>
    </message>
    <message>
        <source>打标时禁止 UI 编辑</source>
        <translation>Lock UI editing while marking</translation>
    </message>
    <message>
        <source>勾选后，打标期间用户无法进行缩放、平移、编辑、绘制等操作。
数据层不受影响，RPC 调用依然可修改文档。
下方&quot;同时冻结画面&quot;决定数据更新是否实时可见。</source>
        <translation>When checked, zoom, pan, edit and draw are disabled while marking.
The data layer is not affected: RPC calls can still change the document.
&quot;Also freeze the view&quot; below decides whether data updates are visible at once.</translation>
    </message>
    <message>
        <source>提示：数据层不受影响，RPC 调用依然可修改文档。</source>
        <translation>Note: the data layer is not affected; RPC calls can still change the document.</translation>
    </message>
    <message>
        <source>同时冻结画面（不更新显示）</source>
        <translation>Also freeze the view (no display updates)</translation>
    </message>
    <message>
        <source>勾选：打标期间画面 100% 静止，跳号 / RPC 改动在打标结束后才显示。
不勾：打标期间画面实时刷新，跳号 / RPC 改动立即可见，
      但用户依然无法操作（主开关生效中）。</source>
        <translation>Checked: the view stays completely still while marking; serial-number / RPC changes show after the job.
Unchecked: the view refreshes while marking and serial-number / RPC changes show at once,
      but the user still cannot edit (the main switch is on).</translation>
    </message>
    <message>
        <source>提示：推荐勾选。若需要打标期间观察跳号 / RPC 改动，取消勾选。</source>
        <translation>Note: recommended. Uncheck it to watch serial-number / RPC changes while marking.</translation>
    </message>
    <message>
        <source>允许RPC全权测试</source>
        <translation>Allow RPC full test</translation>
    </message>
    <message>
        <source>危险：仅用于调试/测试。
勾选后 RPC 可执行全权测试操作；状态可通过 allowRpcFullTest 读取。
该开关持久化保存，默认关闭。</source>
        <translation>Danger: for debugging/testing only.
When checked, RPC may run full test operations; the state can be read with allowRpcFullTest.
The switch is saved and off by default.</translation>
    </message>
    <message>
        <source>仅调试用：勾选后 RPC 可执行全权测试；状态由 allowRpcFullTest 返回。</source>
        <translation>Debug only: when checked, RPC may run full tests; allowRpcFullTest returns the state.</translation>
    </message>
    <message>
        <source>打标顺序</source>
        <translation>Mark Order</translation>
    </message>
    <message>
        <source>按对象列表标记</source>
        <translation>Mark by object list</translation>
    </message>
    <message>
        <source>勾选：按图形列表的顺序逐个打标
不勾选：按层号升序打标（先打完 0 层，再打 1 层……）</source>
        <translation>Checked: mark objects one by one in object-list order
Unchecked: mark by layer number, ascending (layer 0 first, then layer 1…)</translation>
    </message>
    <message>
        <source>对象移位</source>
        <translation>Object Nudge</translation>
    </message>
    <message>
        <source>非红光预览时，方向键单次移动选中对象的距离。
长按方向键时也按此步距连续移动。
与红光预览的&quot;调整步距&quot;完全独立。
默认 0.1 mm；典型值 0.01 ~ 1.0 mm。</source>
        <translation>Distance one arrow-key press moves the selected objects when not in red-light preview.
Holding an arrow key keeps moving by this step.
Independent of the red-light preview&apos;s &quot;Adjust step&quot;.
Default 0.1 mm; typical 0.01 – 1.0 mm.</translation>
    </message>
    <message>
        <source>按键移位步距：</source>
        <translation>Arrow-key step:</translation>
    </message>
    <message>
        <source>提示：仅当有选中对象且文档可编辑时生效；
无选中对象时方向键恢复为视图滚动。</source>
        <translation>Note: only works when objects are selected and the document is editable;
with nothing selected the arrow keys scroll the view.</translation>
    </message>
    <message>
        <source>红光预览</source>
        <translation>Red-Light Preview</translation>
    </message>
    <message>
        <source>红光指示器执行预览扫描时的移动速度
仅影响预览红光走位快慢，不影响实际打标速度
典型值：1000 ~ 10000 mm/s</source>
        <translation>Speed of the guide laser during the preview scan
Only affects how fast the red light moves, not the marking speed
Typical: 1000 – 10000 mm/s</translation>
    </message>
    <message>
        <source>预览速度：</source>
        <translation>Preview speed:</translation>
    </message>
    <message>
        <source>提示：数值越大预览越快；过小会显得卡顿。</source>
        <translation>Note: higher is faster; too low looks jerky.</translation>
    </message>
    <message>
        <source>使能红光调整位置</source>
        <translation>Allow red-light position adjustment</translation>
    </message>
    <message>
        <source>勾选后：红光预览过程中允许通过方向键调整红光位置。
不勾（默认）：红光严格按文档几何输出，不允许临时调整。</source>
        <translation>Checked: the arrow keys may shift the red light during the preview.
Unchecked (default): the red light follows the document geometry exactly; no temporary shift.</translation>
    </message>
    <message>
        <source>红光预览期间方向键单次移动的步距。
长按方向键时也按此步距连续移动。
默认 0.1 mm；典型值 0.01 ~ 1.0 mm。</source>
        <translation>Distance one arrow-key press moves the red light during the preview.
Holding an arrow key keeps moving by this step.
Default 0.1 mm; typical 0.01 – 1.0 mm.</translation>
    </message>
    <message>
        <source>调整步距：</source>
        <translation>Adjust step:</translation>
    </message>
    <message>
        <source>提示：仅在红光预览（未实际出光）时生效，不影响正式打标。</source>
        <translation>Note: only during the red-light preview (no emission); does not affect real marking.</translation>
    </message>
    <message>
        <source>层参数管理</source>
        <translation>Layer Parameters</translation>
    </message>
    <message>
        <source>恢复出厂层参数...</source>
        <translation>Restore Factory Layer Parameters...</translation>
    </message>
    <message>
        <source>将 default.sly 覆盖为软件出厂默认值，
并立即重置当前文档的全部层参数
（功率、速度、频率、延时、颜色等）
此操作不可撤销</source>
        <translation>Overwrites default.sly with the factory defaults
and resets all layer parameters of the current document at once
(power, speed, frequency, delays, colors…)
This cannot be undone</translation>
    </message>
    <message>
        <source>提示：会覆盖 &lt;程序目录&gt;/nuvlayer/default.sly，
影响下次启动 / 新建 / 关闭文件时的默认层参数。
仅重置层参数，不影响文档中的对象。</source>
        <translation>Note: overwrites &lt;program folder&gt;/nuvlayer/default.sly,
which sets the default layer parameters at the next start / new / close.
Only layer parameters are reset; the document&apos;s objects are not touched.</translation>
    </message>
    <message>
        <source>恢复出厂层参数</source>
        <translation>Restore Factory Layer Parameters</translation>
    </message>
    <message>
        <source>确定要将 default.sly 恢复为软件出厂默认值吗？

以下操作会立即执行，且不可撤销：
  · 现有的 default.sly 文件会被覆盖
  · 当前文档的全部 256 层参数（含颜色）会被重置
  · 当前文档的撤销历史会被清空

是否继续？</source>
        <translation>Restore default.sly to the factory defaults?

The following happens at once and cannot be undone:
  · the existing default.sly is overwritten
  · all 256 layer parameter sets of the current document (colors included) are reset
  · the current document&apos;s undo history is cleared

Continue?</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>内存不足，无法创建出厂默认文档</source>
        <translation>Out of memory: cannot create the factory default document</translation>
    </message>
    <message>
        <source>保存 default.sly 失败：
%1

路径：%2</source>
        <translation>Saving default.sly failed:
%1

Path: %2</translation>
    </message>
    <message>
        <source>部分成功</source>
        <translation>Partly done</translation>
    </message>
    <message>
        <source>default.sly 已恢复为出厂默认值，
但应用到当前文档失败（文件系统异常），请重启软件。</source>
        <translation>default.sly has been restored to the factory defaults,
but applying them to the current document failed (file system error). Please restart the program.</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>default.sly 已恢复为出厂默认值，
当前文档的层参数也已重置。

本次操作已清空撤销历史。</source>
        <translation>default.sly has been restored to the factory defaults,
and the current document&apos;s layer parameters have been reset.

The undo history has been cleared.</translation>
    </message>
</context>
<context>
    <name>ArrayDialog</name>
    <message>
        <source>阵列</source>
        <translation>Array</translation>
    </message>
    <message>
        <source>类型：</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>矩形阵列</source>
        <translation>Rectangular array</translation>
    </message>
    <message>
        <source>环形阵列</source>
        <translation>Circular array</translation>
    </message>
    <message>
        <source>列数：</source>
        <translation>Columns:</translation>
    </message>
    <message>
        <source>行数：</source>
        <translation>Rows:</translation>
    </message>
    <message>
        <source>列间距：</source>
        <translation>Column spacing:</translation>
    </message>
    <message>
        <source>行间距：</source>
        <translation>Row spacing:</translation>
    </message>
    <message>
        <source>（间距为中心间距，方向与世界轴对齐）</source>
        <translation>(center-to-center spacing, aligned with the world axes)</translation>
    </message>
    <message>
        <source>环形阵列总份数（含源对象本身）</source>
        <translation>Total copies of the circular array (the source object included)</translation>
    </message>
    <message>
        <source>📌 在场景中拾取中心</source>
        <translation>📌 Pick center in scene</translation>
    </message>
    <message>
        <source>点击后到主窗口场景上单击一下，该点作为阵列中心
右键：取消拾取</source>
        <translation>Click, then click once in the main window&apos;s scene; that point becomes the array center
Right click: cancel the pick</translation>
    </message>
    <message>
        <source>取选中中心</source>
        <translation>Use selection center</translation>
    </message>
    <message>
        <source>把中心设为当前选中对象的外框中心</source>
        <translation>Set the center to the bounding-box center of the selected objects</translation>
    </message>
    <message>
        <source>阵列覆盖的总角度
360° = 均分整圈（首尾不重复）
其它 = 首尾落在两端</source>
        <translation>Total angle the array covers
360° = spread over the full circle (first and last do not overlap)
Other = first and last at the two ends</translation>
    </message>
    <message>
        <source>副本跟随旋转</source>
        <translation>Rotate copies</translation>
    </message>
    <message>
        <source>勾选：副本自身朝向随圆周位置一起转
不勾：副本只挪位置，朝向不变（如文字沿圆排但保持直立）</source>
        <translation>Checked: each copy turns with its position on the circle
Unchecked: copies only move and keep their orientation (e.g. text around a circle stays upright)</translation>
    </message>
    <message>
        <source>份数：</source>
        <translation>Copies:</translation>
    </message>
    <message>
        <source>中心：</source>
        <translation>Center:</translation>
    </message>
    <message>
        <source>总角度：</source>
        <translation>Total angle:</translation>
    </message>
    <message>
        <source>（360° = 均分整圈；其它值首尾都算）</source>
        <translation>(360° = full circle evenly; other values count both ends)</translation>
    </message>
</context>
<context>
    <name>BarcodeDialog</name>
    <message>
        <source>条码设置</source>
        <translation>Barcode Settings</translation>
    </message>
    <message>
        <source>类型：</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>请输入条码内容</source>
        <translation>Enter the barcode content</translation>
    </message>
    <message>
        <source>内容：</source>
        <translation>Content:</translation>
    </message>
    <message>
        <source>Zint 生成时的缩放系数（影响矢量精度）</source>
        <translation>Scale factor used when Zint generates the symbol (affects vector precision)</translation>
    </message>
    <message>
        <source>缩放：</source>
        <translation>Scale:</translation>
    </message>
    <message>
        <source>方块 (Square)</source>
        <translation>Square</translation>
    </message>
    <message>
        <source>圆点 (Dotty)</source>
        <translation>Dotty</translation>
    </message>
    <message>
        <source>仅对二维码生效；圆点使用 Zint 的 --dotty 模式</source>
        <translation>2D codes only; dots use Zint&apos;s --dotty mode</translation>
    </message>
    <message>
        <source>点样式：</source>
        <translation>Dot style:</translation>
    </message>
    <message>
        <source>圆点直径占模块宽度的百分比
100% = 内切圆（相邻圆相切，不重叠）
&gt;100% 圆点重叠，可能影响打标质量与识别率
默认 80%（与 Zint 默认一致）</source>
        <translation>Dot diameter as a percentage of the module width
100% = inscribed circle (neighbouring dots touch, no overlap)
&gt;100% dots overlap, which may affect mark quality and readability
Default 80% (as Zint&apos;s default)</translation>
    </message>
    <message>
        <source>点大小：</source>
        <translation>Dot size:</translation>
    </message>
    <message>
        <source>Zint 内置 HRT</source>
        <translation>Zint built-in HRT</translation>
    </message>
    <message>
        <source>由条码引擎在条码下方生成可读文字
可调字号/粗细/EAN 静区标记/间距；与自定义文字可同时使用</source>
        <translation>The barcode engine draws the human-readable text below the bars
Font size, bold, EAN quiet-zone marks and gap can be set; can be used together with custom text</translation>
    </message>
    <message>
        <source>自定义文字</source>
        <translation>Custom text</translation>
    </message>
    <message>
        <source>在画布上生成一个独立文字对象（内容跟随条码，只读）
可任意拖动、换字体、单独设层与打标顺序；删除条码时一并删除
与 Zint 内置 HRT 可同时勾选</source>
        <translation>Creates a separate text object on the canvas (content follows the barcode, read-only)
It can be moved, given another font, its own layer and mark order; it is deleted with the barcode
Can be checked together with Zint built-in HRT</translation>
    </message>
    <message>
        <source>生成位图（否则为矢量路径）</source>
        <translation>Generate bitmap (otherwise vector paths)</translation>
    </message>
    <message>
        <source>矢量：打标时沿轮廓走，速度较快、精度高
位图：按点阵采样打标，适合二维码扫描条带</source>
        <translation>Vector: marks along the outlines, faster and more precise
Bitmap: marks a sampled dot raster, suited to 2D codes in scan bands</translation>
    </message>
    <message>
        <source>固定总宽 (自动计算X)</source>
        <translation>Fixed total width (X computed)</translation>
    </message>
    <message>
        <source>开启后，条码总宽保持恒定，系统根据内容模块数自动计算单模块宽X
内容变长时X变小，内容变短时X变大，总宽始终等于设定值
关闭后由用户手动设置X，总宽随内容长度变化</source>
        <translation>When on, the total barcode width stays constant and the module width X is computed from the number of modules
Longer content gives a smaller X, shorter content a larger X; the total width always equals the setting
When off, you set X and the total width follows the content length</translation>
    </message>
    <message>
        <source>显示：</source>
        <translation>Show:</translation>
    </message>
    <message>
        <source>小号字</source>
        <translation>Small font</translation>
    </message>
    <message>
        <source>字号 7X→5X；EAN/UPC 10X→7X（位图/矢量均生效）</source>
        <translation>Font size 7X→5X; EAN/UPC 10X→7X (bitmap and vector)</translation>
    </message>
    <message>
        <source>粗体</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>位图由 Zint 原生加粗；矢量由本程序加粗；EAN/UPC 不生效</source>
        <translation>Bitmap: bolded by Zint; vector: bolded by this program; no effect on EAN/UPC</translation>
    </message>
    <message>
        <source>EAN&lt;&gt;</source>
        <translation>EAN&lt;&gt;</translation>
    </message>
    <message>
        <source>仅 EAN/UPC：在静区显示 “&lt;” “&gt;” 标记</source>
        <translation>EAN/UPC only: show the “&lt;” “&gt;” marks in the quiet zone</translation>
    </message>
    <message>
        <source>条与字间距，单位 = 单模块宽 X；范围 -5 ~ 10，默认 1</source>
        <translation>Gap between bars and text, in module widths X; range -5 to 10, default 1</translation>
    </message>
    <message>
        <source>间距</source>
        <translation>Gap</translation>
    </message>
    <message>
        <source>HRT 选项：</source>
        <translation>HRT options:</translation>
    </message>
    <message>
        <source>条码总物理宽度（含静区），开启固定总宽模式时生效</source>
        <translation>Total physical width of the barcode (quiet zones included); used in fixed-total-width mode</translation>
    </message>
    <message>
        <source>总宽：</source>
        <translation>Total width:</translation>
    </message>
    <message>
        <source>单个模块（最窄的条/空）的物理宽度，不是条码总宽！

总宽 = 模块数 × 单模块宽
模块数由内容和条码类型决定（如 Code128 80 字符约 500 个模块）

扫码枪按此宽度识别，工业常用 0.25mm（10 mil）
开启固定总宽后此项自动计算，不可手动修改</source>
        <translation>Physical width of one module (the narrowest bar/space), not the total width!

Total width = modules × module width
The number of modules depends on the content and symbology (e.g. Code128 with 80 characters ≈ 500 modules)

Scanners read by this width; 0.25 mm (10 mil) is common in industry
In fixed-total-width mode this is computed and cannot be edited</translation>
    </message>
    <message>
        <source>单模块宽 (X)：</source>
        <translation>Module width (X):</translation>
    </message>
    <message>
        <source>一维条码的物理条高（垂直方向），与内容长度无关。
改此项只改条高，总宽由模块数 × 单模块宽决定。
二维条码不使用此值，控件会被自动禁用。
默认 10mm。</source>
        <translation>Physical bar height (vertical) of a 1D barcode, independent of the content length.
Changing it changes only the bar height; the total width is modules × module width.
2D codes do not use it; the field is disabled for them.
Default 10 mm.</translation>
    </message>
    <message>
        <source>条高 (H)：</source>
        <translation>Bar height (H):</translation>
    </message>
    <message>
        <source>固定长边</source>
        <translation>Fixed long side</translation>
    </message>
    <message>
        <source>开启后二维码长边固定为设定值（矢量/位图均生效），模块尺寸自动按内容反算；关闭后可直接设置单模块尺寸，长边自动按模块数 × 模块尺寸计算，矢量/位图尺寸一致。
两种模式都不会出现切换位图/矢量时外框跳变的问题。</source>
        <translation>When on, the long side of a 2D code is fixed to the setting (vector and bitmap) and the module size is derived from the content; when off, you set the module size and the long side is modules × module size, the same for vector and bitmap.
In neither mode does the frame jump when switching between bitmap and vector.</translation>
    </message>
    <message>
        <source>二维码长边物理尺寸（mm）；短边按模块比例自动计算</source>
        <translation>Physical size of the 2D code&apos;s long side (mm); the short side follows the module ratio</translation>
    </message>
    <message>
        <source>长边：</source>
        <translation>Long side:</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>打开条码手册（barcode_manual.html）</source>
        <translation>Open the barcode manual (barcode_manual.html)</translation>
    </message>
    <message>
        <source>── 二维码 ──</source>
        <translation>── 2D codes ──</translation>
    </message>
    <message>
        <source>── 一维码 ──</source>
        <translation>── 1D codes ──</translation>
    </message>
    <message>
        <source>（无法计算模块数）</source>
        <translation>(cannot compute the modules)</translation>
    </message>
    <message>
        <source>模块尺寸 %1 mm</source>
        <translation>Module size %1 mm</translation>
    </message>
    <message>
        <source>≈ %1 × %2 模块，%3边约 %4 mm，短边约 %5 mm</source>
        <translation>≈ %1 × %2 modules, %3 side about %4 mm, short side about %5 mm</translation>
    </message>
    <message>
        <source>长</source>
        <translation>long</translation>
    </message>
    <message>
        <source>长（由模块尺寸推导）</source>
        <translation>long (from the module size)</translation>
    </message>
    <message>
        <source>  ⚠ 模块过小，建议增大模块尺寸或减少内容</source>
        <translation>  ⚠ Modules too small: increase the module size or shorten the content</translation>
    </message>
    <message>
        <source>≈ %1 个模块，自动计算 X = %2 mm（固定总宽 %3 mm）</source>
        <translation>≈ %1 modules, computed X = %2 mm (fixed total width %3 mm)</translation>
    </message>
    <message>
        <source>  ⚠ X过窄，建议减少内容或增大总宽</source>
        <translation>  ⚠ X too narrow: shorten the content or increase the total width</translation>
    </message>
    <message>
        <source>≈ %1 个模块 × %2 mm = 总宽 %3 mm</source>
        <translation>≈ %1 modules × %2 mm = total width %3 mm</translation>
    </message>
    <message>
        <source>条高 %1 mm，总尺寸约 %2 × %1 mm</source>
        <translation>Bar height %1 mm, total size about %2 × %1 mm</translation>
    </message>
    <message>
        <source>（请选择条码类型）</source>
        <translation>(choose a barcode type)</translation>
    </message>
    <message>
        <source>（请输入内容）</source>
        <translation>(enter the content)</translation>
    </message>
    <message>
        <source>生成失败：%1</source>
        <translation>Generation failed: %1</translation>
    </message>
    <message>
        <source>条码手册</source>
        <translation>Barcode Manual</translation>
    </message>
    <message>
        <source>未找到 %1。

请把该文件放到程序所在目录（或程序目录下的 manual/ 子目录）后重试。</source>
        <translation>%1 not found.

Put the file in the program folder (or its manual/ subfolder) and try again.</translation>
    </message>
    <message>
        <source>无法调用系统默认程序打开手册，请手动打开：
%1</source>
        <translation>Cannot open the manual with the system&apos;s default program; please open it by hand:
%1</translation>
    </message>
</context>
<context>
    <name>CadImportDialog</name>
    <message>
        <source>导入 %1</source>
        <translation>Import %1</translation>
    </message>
    <message>
        <source>文件：%1</source>
        <translation>File: %1</translation>
    </message>
    <message>
        <source>%1 段折线</source>
        <translation>%1 polylines</translation>
    </message>
    <message>
        <source>%1 个圆</source>
        <translation>%1 circles</translation>
    </message>
    <message>
        <source>%1 个圆弧</source>
        <translation>%1 arcs</translation>
    </message>
    <message>
        <source>%1 段文字</source>
        <translation>%1 texts</translation>
    </message>
    <message>
        <source>%1 个块</source>
        <translation>%1 blocks</translation>
    </message>
    <message>
        <source>%1 个填充</source>
        <translation>%1 hatches</translation>
    </message>
    <message>
        <source>包含：%1</source>
        <translation>Contains: %1</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>导入模式</source>
        <translation>Import Mode</translation>
    </message>
    <message>
        <source>整体为一个对象（推荐）</source>
        <translation>Everything as one object (recommended)</translation>
    </message>
    <message>
        <source>所有图形合并为一个对象
移动/旋转/缩放整体操作，对象列表最干净</source>
        <translation>All shapes merged into one object
Move/rotate/scale as a whole; the cleanest object list</translation>
    </message>
    <message>
        <source>每个图层一个对象</source>
        <translation>One object per layer</translation>
    </message>
    <message>
        <source>按源文件的图层分组
同一图层的所有图形 → 1 个对象
适合按图层分配不同激光参数</source>
        <translation>Grouped by the source file&apos;s layers
All shapes of one layer → 1 object
Suited to giving layers their own laser parameters</translation>
    </message>
    <message>
        <source>每段独立对象</source>
        <translation>One object per element</translation>
    </message>
    <message>
        <source>每个图形元素为一个独立对象
适合需要单独编辑每段图形
（填充参数只在“每个对象独立”模式下保留）</source>
        <translation>Every shape element becomes its own object
Suited to editing each shape separately
(fill parameters are kept only in the &quot;one object per element&quot; mode)</translation>
    </message>
    <message>
        <source>圆处理</source>
        <translation>Circles</translation>
    </message>
    <message>
        <source>仅在「每段独立对象」模式下生效</source>
        <translation>Only in the &quot;one object per element&quot; mode</translation>
    </message>
    <message>
        <source>圆作为真圆导入（可拖半径）</source>
        <translation>Import circles as true circles (radius editable)</translation>
    </message>
    <message>
        <source>圆离散为折线</source>
        <translation>Convert circles to polylines</translation>
    </message>
    <message>
        <source>图层映射</source>
        <translation>Layer Mapping</translation>
    </message>
    <message>
        <source>本文件含 %1 个图层：%2</source>
        <translation>This file has %1 layers: %2</translation>
    </message>
    <message>
        <source>全部归入当前活动层</source>
        <translation>All on the current layer</translation>
    </message>
    <message>
        <source>按笔号分层（笔号 = 层号）</source>
        <translation>Layers by pen number (pen = layer)</translation>
    </message>
    <message>
        <source>每个笔号对应一个层：
笔号 0 → 层 0，笔号 2 → 层 2 …
外轮廓、填充都按笔号还原</source>
        <translation>Each pen number maps to one layer:
pen 0 → layer 0, pen 2 → layer 2 …
Outlines and fills are restored by pen number</translation>
    </message>
    <message>
        <source>按图层出现顺序分层（第 1 个图层 → 层 0，第 2 个 → 层 1，…）</source>
        <translation>Layers in order of appearance (1st layer → layer 0, 2nd → layer 1, …)</translation>
    </message>
    <message>
        <source>第 1 个出现的图层 → 层 0
第 2 个出现的图层 → 层 1
以此类推，最多 256 个图层</source>
        <translation>1st layer to appear → layer 0
2nd layer to appear → layer 1
and so on, at most 256 layers</translation>
    </message>
    <message>
        <source>字体缺失时使用替代字体（保留可编辑文字）</source>
        <translation>Use substitute fonts for missing fonts (keeps text editable)</translation>
    </message>
    <message>
        <source>ℹ 文字将作为可编辑文字对象导入</source>
        <translation>ℹ Texts will be imported as editable text objects</translation>
    </message>
    <message>
        <source>ℹ 文字已离散为线段，导入后不可编辑内容。</source>
        <translation>ℹ Texts have been broken into lines; their content cannot be edited after import.</translation>
    </message>
    <message>
        <source>⚠ 以下字体未安装：%1
这些文字将按轮廓曲线导入（不可编辑）；安装字体后可恢复可编辑文字。</source>
        <translation>⚠ These fonts are not installed: %1
Those texts will be imported as outline curves (not editable); install the fonts to get editable texts back.</translation>
    </message>
    <message>
        <source>ℹ 块引用已展开为图形。</source>
        <translation>ℹ Block references have been expanded into shapes.</translation>
    </message>
    <message>
        <source>⚠ 本文件含 %1 个填充区域，已按边界轮廓导入，填充图案未导入。
如需填充，请在导入的轮廓上启用 TARVEX 填充。</source>
        <translation>⚠ This file has %1 hatch regions: their boundaries are imported as outlines, their fill patterns are not.
For fills, turn on TARVEX fills on the imported outlines.</translation>
    </message>
    <message>
        <source>提示：部分导入图档可能丢失图元，请详细核对。</source>
        <translation>Note: some imported drawings may lose elements; please check carefully.</translation>
    </message>
    <message>
        <source>? 帮助</source>
        <translation>? Help</translation>
    </message>
    <message>
        <source>打开 %1 导入使用手册</source>
        <translation>Open the %1 import manual</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>未找到帮助文档：
%1

请确认安装目录下存在 %2。</source>
        <translation>Help file not found:
%1

Check that %2 exists in the installation folder.</translation>
    </message>
    <message>
        <source>无法打开帮助文档：
%1</source>
        <translation>Cannot open the help file:
%1</translation>
    </message>
</context>
<context>
    <name>CommandExecutor</name>
    <message>
        <source>添加 %1</source>
        <translation>Add %1</translation>
    </message>
    <message>
        <source>对象</source>
        <translation>Object</translation>
    </message>
    <message>
        <source>清除自定义 HRT</source>
        <translation>Clear custom HRT</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>删除对象</source>
        <translation>Delete objects</translation>
    </message>
    <message>
        <source>镜像</source>
        <translation>Mirror</translation>
    </message>
    <message>
        <source>矩形阵列 %1×%2</source>
        <translation>Rectangular array %1×%2</translation>
    </message>
    <message>
        <source>阵列</source>
        <translation>Array</translation>
    </message>
    <message>
        <source>创建自定义 HRT</source>
        <translation>Create custom HRT</translation>
    </message>
    <message>
        <source>HRT</source>
        <translation>HRT</translation>
    </message>
    <message>
        <source>条码 HRT 设置</source>
        <translation>Barcode HRT settings</translation>
    </message>
    <message>
        <source>修改条码属性</source>
        <translation>Change barcode properties</translation>
    </message>
    <message>
        <source>水平点间距</source>
        <translation>Horizontal dot spacing</translation>
    </message>
    <message>
        <source>垂直点间距</source>
        <translation>Vertical dot spacing</translation>
    </message>
    <message>
        <source>双向打标</source>
        <translation>Bidirectional marking</translation>
    </message>
    <message>
        <source>垂直扫描</source>
        <translation>Vertical scan</translation>
    </message>
    <message>
        <source>扫描优化</source>
        <translation>Scan optimization</translation>
    </message>
    <message>
        <source>条码水平点间距</source>
        <translation>Barcode horizontal dot spacing</translation>
    </message>
    <message>
        <source>条码垂直点间距</source>
        <translation>Barcode vertical dot spacing</translation>
    </message>
    <message>
        <source>条码双向打标</source>
        <translation>Barcode bidirectional marking</translation>
    </message>
    <message>
        <source>条码垂直扫描</source>
        <translation>Barcode vertical scan</translation>
    </message>
    <message>
        <source>条码扫描优化</source>
        <translation>Barcode scan optimization</translation>
    </message>
    <message>
        <source>条码源像素长边</source>
        <translation>Barcode source long side (px)</translation>
    </message>
    <message>
        <source>条码长边尺寸</source>
        <translation>Barcode long side size</translation>
    </message>
    <message>
        <source>条码条高</source>
        <translation>Barcode bar height</translation>
    </message>
    <message>
        <source>修改点样式</source>
        <translation>Change dot style</translation>
    </message>
    <message>
        <source>修改点大小</source>
        <translation>Change dot size</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>转换为可编辑图形</source>
        <translation>Convert to editable shape</translation>
    </message>
    <message>
        <source>转换图形</source>
        <translation>Convert shape</translation>
    </message>
    <message>
        <source>拖拽控制点</source>
        <translation>Drag control point</translation>
    </message>
    <message>
        <source>移动控制点</source>
        <translation>Move control point</translation>
    </message>
    <message>
        <source>增加节点</source>
        <translation>Add node</translation>
    </message>
    <message>
        <source>删除节点</source>
        <translation>Delete node</translation>
    </message>
    <message>
        <source>关闭原对象填充</source>
        <translation>Turn off fill of original object</translation>
    </message>
    <message>
        <source>提取填充为组合</source>
        <translation>Extract fill as group</translation>
    </message>
    <message>
        <source>填充线段</source>
        <translation>Fill lines</translation>
    </message>
    <message>
        <source>填充组合</source>
        <translation>Fill group</translation>
    </message>
    <message>
        <source>调整打标顺序</source>
        <translation>Change marking order</translation>
    </message>
    <message>
        <source>移动</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>显示/隐藏</source>
        <translation>Show/hide</translation>
    </message>
    <message>
        <source>锁定宽高比例</source>
        <translation>Lock aspect ratio</translation>
    </message>
    <message>
        <source>改变层归属</source>
        <translation>Change layer</translation>
    </message>
    <message>
        <source>修改填充</source>
        <translation>Change fill</translation>
    </message>
    <message>
        <source>修改填充 %1</source>
        <translation>Change fill %1</translation>
    </message>
    <message>
        <source>先加工填充</source>
        <translation>Fill first</translation>
    </message>
    <message>
        <source>修改轮廓次数</source>
        <translation>Change outline passes</translation>
    </message>
    <message>
        <source>设置位图打标层</source>
        <translation>Set bitmap marking layer</translation>
    </message>
    <message>
        <source>位图反色</source>
        <translation>Invert bitmap</translation>
    </message>
    <message>
        <source>取消位图反色</source>
        <translation>Undo bitmap inversion</translation>
    </message>
    <message>
        <source>修改识别名</source>
        <translation>Change tag name</translation>
    </message>
    <message>
        <source>修改文字</source>
        <translation>Change text</translation>
    </message>
    <message>
        <source>修改条码内容</source>
        <translation>Change barcode content</translation>
    </message>
    <message>
        <source>修改字体</source>
        <translation>Change font</translation>
    </message>
    <message>
        <source>修改字号</source>
        <translation>Change font size</translation>
    </message>
    <message>
        <source>修改跳号配置</source>
        <translation>Change numbering settings</translation>
    </message>
    <message>
        <source>修改字间距</source>
        <translation>Change character spacing</translation>
    </message>
    <message>
        <source>修改行/列间距</source>
        <translation>Change line/column spacing</translation>
    </message>
    <message>
        <source>修改对齐方式</source>
        <translation>Change alignment</translation>
    </message>
    <message>
        <source>修改字间距基准</source>
        <translation>Change spacing reference</translation>
    </message>
    <message>
        <source>修改严格对齐</source>
        <translation>Change strict alignment</translation>
    </message>
    <message>
        <source>修改文字填充模式</source>
        <translation>Change text fill mode</translation>
    </message>
    <message>
        <source>修改排布方向</source>
        <translation>Change layout direction</translation>
    </message>
    <message>
        <source>修改文字方向</source>
        <translation>Change text direction</translation>
    </message>
    <message>
        <source>修改圆弧直径</source>
        <translation>Change arc diameter</translation>
    </message>
    <message>
        <source>修改基准角度</source>
        <translation>Change base angle</translation>
    </message>
    <message>
        <source>限制角度范围</source>
        <translation>Limit angle range</translation>
    </message>
    <message>
        <source>修改角度范围</source>
        <translation>Change angle range</translation>
    </message>
    <message>
        <source>文字转位图</source>
        <translation>Text to bitmap</translation>
    </message>
    <message>
        <source>文字转矢量</source>
        <translation>Text to vector</translation>
    </message>
    <message>
        <source>文字水平点间距</source>
        <translation>Text horizontal dot spacing</translation>
    </message>
    <message>
        <source>文字垂直点间距</source>
        <translation>Text vertical dot spacing</translation>
    </message>
    <message>
        <source>文字双向打标</source>
        <translation>Text bidirectional marking</translation>
    </message>
    <message>
        <source>文字垂直扫描</source>
        <translation>Text vertical scan</translation>
    </message>
    <message>
        <source>文字位图长边</source>
        <translation>Text bitmap long side</translation>
    </message>
    <message>
        <source>文字源像素长边</source>
        <translation>Text source long side (px)</translation>
    </message>
    <message>
        <source>文字位图填充</source>
        <translation>Text bitmap fill</translation>
    </message>
    <message>
        <source>文字位图描边</source>
        <translation>Text bitmap outline</translation>
    </message>
    <message>
        <source>文字扫描优化</source>
        <translation>Text scan optimization</translation>
    </message>
    <message>
        <source>旋转</source>
        <translation>Rotate</translation>
    </message>
    <message>
        <source>缩放</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>裁剪对象</source>
        <translation>Trim objects</translation>
    </message>
    <message>
        <source>焊接图形</source>
        <translation>Weld shapes</translation>
    </message>
    <message numerus="yes">
        <source>删除 %n 个对象</source>
        <translation>
            <numerusform>Delete %n object</numerusform>
            <numerusform>Delete %n objects</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>旋转 %n 个对象</source>
        <translation>
            <numerusform>Rotate %n object</numerusform>
            <numerusform>Rotate %n objects</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>移动 %n 个对象</source>
        <translation>
            <numerusform>Move %n object</numerusform>
            <numerusform>Move %n objects</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>复制 %n 个对象</source>
        <translation>
            <numerusform>Copy %n object</numerusform>
            <numerusform>Copy %n objects</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>粘贴 %n 个对象</source>
        <translation>
            <numerusform>Paste %n object</numerusform>
            <numerusform>Paste %n objects</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>对齐 %n 个对象</source>
        <translation>
            <numerusform>Align %n object</numerusform>
            <numerusform>Align %n objects</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>分布 %n 个对象</source>
        <translation>
            <numerusform>Distribute %n object</numerusform>
            <numerusform>Distribute %n objects</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>居中 %n 个对象</source>
        <translation>
            <numerusform>Center %n object</numerusform>
            <numerusform>Center %n objects</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>镜像复制 %n 个对象</source>
        <translation>
            <numerusform>Mirror copy of %n object</numerusform>
            <numerusform>Mirror copy of %n objects</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>环形阵列 %n 份</source>
        <translation>
            <numerusform>Circular array, %n copy</numerusform>
            <numerusform>Circular array, %n copies</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>焊接 %n 个对象</source>
        <translation>
            <numerusform>Weld %n object</numerusform>
            <numerusform>Weld %n objects</numerusform>
        </translation>
    </message>
    <message>
        <source>复位跳号</source>
        <translation>Reset numbering</translation>
    </message>
</context>
<context>
    <name>DebugPanel</name>
    <message>
        <source>调试面板</source>
        <translation>Debug Panel</translation>
    </message>
    <message>
        <source>调试面板已启动</source>
        <translation>Debug panel started</translation>
    </message>
    <message>
        <source>删末</source>
        <translation>Del last</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>🔒 锁定</source>
        <translation>🔒 Lock</translation>
    </message>
    <message>
        <source>锁定/解锁文档
锁定时所有编辑操作被拒绝</source>
        <translation>Lock/unlock document
While locked, every edit is refused</translation>
    </message>
    <message>
        <source>🔒 锁定UI</source>
        <translation>🔒 Lock UI</translation>
    </message>
    <message>
        <source>切换 AppSettings::lockUiDuringMark 并立即应用到当前视图。
无需真打标即可测试 UI 冻结效果。</source>
        <translation>Toggles AppSettings::lockUiDuringMark and applies it to the current view at once.
Tests the UI freeze without real marking.</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>连接/断开打标控制卡</source>
        <translation>Connect/disconnect the marking card</translation>
    </message>
    <message>
        <source>测试打标</source>
        <translation>Test mark</translation>
    </message>
    <message>
        <source>发送 %1 个同心方框（边长 10 ~ 142 mm，功率 50 %，速度 1000 mm/s，不带校正）到控制器</source>
        <translation>Send %1 concentric squares (side 10 ~ 142 mm, power 50 %, speed 1000 mm/s, no correction) to the controller</translation>
    </message>
    <message>
        <source>模拟</source>
        <translation>Simulate</translation>
    </message>
    <message>
        <source>打开独立的模拟打标视图窗口</source>
        <translation>Open the separate mark simulation window</translation>
    </message>
    <message>
        <source>▶模拟</source>
        <translation>▶Simulate</translation>
    </message>
    <message>
        <source>从零开始按打标速度模拟加工过程</source>
        <translation>Simulate the marking from the start at marking speed</translation>
    </message>
    <message>
        <source>■模拟</source>
        <translation>■Simulate</translation>
    </message>
    <message>
        <source>中止模拟（保留已画内容）</source>
        <translation>Stop simulation (keep what is drawn)</translation>
    </message>
    <message>
        <source>红光框</source>
        <translation>Red frame</translation>
    </message>
    <message>
        <source>勾选后模拟红光边框预览</source>
        <translation>When checked, simulate the red-light frame preview</translation>
    </message>
    <message>
        <source>空跳</source>
        <translation>Jumps</translation>
    </message>
    <message>
        <source>勾选：模拟视图显示抬笔移动的虚线轨迹</source>
        <translation>Checked: the simulation view shows jump moves as dashed lines</translation>
    </message>
    <message>
        <source>测试</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>运行 onTestButton() 中的临时测试代码</source>
        <translation>Run the temporary test code in onTestButton()</translation>
    </message>
    <message>
        <source>测试按钮：调 incrementTaskCount()</source>
        <translation>Test button: calls incrementTaskCount()</translation>
    </message>
    <message>
        <source>命令通道任务计数器</source>
        <translation>Command channel task counter</translation>
    </message>
    <message>
        <source>打标任务计数（数据层面）</source>
        <translation>Marking task count (data level)</translation>
    </message>
    <message>
        <source>轴位置:</source>
        <translation>Axis positions:</translation>
    </message>
    <message>
        <source>连接控制卡</source>
        <translation>Connect card</translation>
    </message>
    <message>
        <source>连接中...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>断开控制卡</source>
        <translation>Disconnect card</translation>
    </message>
    <message>
        <source>重连控制卡</source>
        <translation>Reconnect card</translation>
    </message>
    <message>
        <source>🔌 控制卡已断开</source>
        <translation>🔌 Card disconnected</translation>
    </message>
    <message>
        <source>🔌 控制卡连接中...</source>
        <translation>🔌 Card connecting...</translation>
    </message>
    <message>
        <source>🔌 控制卡已连接</source>
        <translation>🔌 Card connected</translation>
    </message>
    <message>
        <source>🔌 控制卡错误</source>
        <translation>🔌 Card error</translation>
    </message>
    <message>
        <source>⚙ 控制卡空闲</source>
        <translation>⚙ Card idle</translation>
    </message>
    <message>
        <source>⚙ 控制卡打标中</source>
        <translation>⚙ Card marking</translation>
    </message>
    <message>
        <source>⚙ 控制卡暂停</source>
        <translation>⚙ Card paused</translation>
    </message>
    <message>
        <source>⚙ 控制卡停止中</source>
        <translation>⚙ Card stopping</translation>
    </message>
    <message>
        <source>🔌 正在连接控制卡 %1:%2 ...</source>
        <translation>🔌 Connecting to card %1:%2 ...</translation>
    </message>
    <message>
        <source>🔌 断开控制卡 ...</source>
        <translation>🔌 Disconnecting card ...</translation>
    </message>
    <message>
        <source>🔌 断开错误连接，重新连接 ...</source>
        <translation>🔌 Dropping the failed connection, reconnecting ...</translation>
    </message>
    <message>
        <source>🔒 已持有文档锁（阻止其它线程访问）</source>
        <translation>🔒 Document lock held (other threads blocked)</translation>
    </message>
    <message>
        <source>⚠ 文档锁已被其它线程持有，仅设置用户锁</source>
        <translation>⚠ Document lock held by another thread, only the user lock is set</translation>
    </message>
    <message>
        <source>🔒 文档已锁定，编辑操作将被拒绝</source>
        <translation>🔒 Document locked, edits will be refused</translation>
    </message>
    <message>
        <source>🔓 文档已解锁，可正常编辑</source>
        <translation>🔓 Document unlocked, editing allowed</translation>
    </message>
    <message>
        <source>🔓 解锁文档</source>
        <translation>🔓 Unlock document</translation>
    </message>
    <message>
        <source>🔒 锁定文档</source>
        <translation>🔒 Lock document</translation>
    </message>
    <message>
        <source>点击解锁，恢复编辑</source>
        <translation>Click to unlock and allow editing</translation>
    </message>
    <message>
        <source>点击锁定，禁止编辑</source>
        <translation>Click to lock and forbid editing</translation>
    </message>
    <message>
        <source>🔒 已开启 UI 锁定（缩放/平移/编辑/快捷键全部禁用，光标跟随保留）</source>
        <translation>🔒 UI lock on (zoom/pan/edit/shortcuts all disabled, cursor tracking kept)</translation>
    </message>
    <message>
        <source>🔓 已解除 UI 锁定（恢复正常交互）</source>
        <translation>🔓 UI lock off (normal interaction restored)</translation>
    </message>
    <message>
        <source>🔓 解锁UI</source>
        <translation>🔓 Unlock UI</translation>
    </message>
    <message>
        <source>当前：UI 锁定【已开启】
打标期间会自动锁定界面。
点击立即解锁。</source>
        <translation>Now: UI lock [ON]
The UI is locked automatically while marking.
Click to unlock now.</translation>
    </message>
    <message>
        <source>当前：UI 锁定【已关闭】
打标期间不会锁定界面。
点击立即锁定测试效果。</source>
        <translation>Now: UI lock [OFF]
The UI is not locked while marking.
Click to lock now and test the effect.</translation>
    </message>
    <message>
        <source>删除对象 id=%1</source>
        <translation>Deleted object id=%1</translation>
    </message>
    <message>
        <source>清空 %1 个对象</source>
        <translation>Cleared %1 objects</translation>
    </message>
    <message>
        <source>调试加矩形</source>
        <translation>Debug add rectangle</translation>
    </message>
    <message>
        <source>新增矩形 #%1 (id=%2)</source>
        <translation>Added rectangle #%1 (id=%2)</translation>
    </message>
    <message>
        <source>调试加圆</source>
        <translation>Debug add circle</translation>
    </message>
    <message>
        <source>新增圆形 #%1 (id=%2)</source>
        <translation>Added circle #%1 (id=%2)</translation>
    </message>
    <message>
        <source>调试加文字</source>
        <translation>Debug add text</translation>
    </message>
    <message>
        <source>新增文字 #%1 (id=%2)</source>
        <translation>Added text #%1 (id=%2)</translation>
    </message>
    <message>
        <source>⚠ 轴移动测试：controller 不是 TcpMarkController</source>
        <translation>⚠ Axis move test: controller is not a TcpMarkController</translation>
    </message>
    <message>
        <source>⚠ 轴移动测试：控制卡未连接</source>
        <translation>⚠ Axis move test: card not connected</translation>
    </message>
    <message>
        <source>▶ 轴移动：A0~A5 → %1 pluse（%2/6 成功）</source>
        <translation>▶ Axis move: A0~A5 → %1 pulse (%2/6 succeeded)</translation>
    </message>
    <message>
        <source>⚠ 测试打标：controller 不是 TcpMarkController 类型</source>
        <translation>⚠ Test mark: controller is not of type TcpMarkController</translation>
    </message>
    <message>
        <source>⚠ 测试打标：控制卡未连接</source>
        <translation>⚠ Test mark: card not connected</translation>
    </message>
    <message>
        <source>⚠ 测试打标：控制卡忙（当前非空闲）</source>
        <translation>⚠ Test mark: card busy (not idle)</translation>
    </message>
    <message>
        <source>▶ 测试打标：%1 个同心方框，%2 条边，总长 %3 mm，预计 %4 秒</source>
        <translation>▶ Test mark: %1 concentric squares, %2 edges, total length %3 mm, about %4 s</translation>
    </message>
    <message>
        <source>诊断：已发 %1 包 / %2 字节，缓冲剩 %3 包，控制器余量 %4</source>
        <translation>Diagnostics: sent %1 packets / %2 bytes, %3 packets buffered, controller headroom %4</translation>
    </message>
    <message>
        <source>模拟视图已打开</source>
        <translation>Simulation view opened</translation>
    </message>
    <message>
        <source>模拟视图已关闭</source>
        <translation>Simulation view closed</translation>
    </message>
    <message>
        <source>模拟打标开始</source>
        <translation>Simulated marking started</translation>
    </message>
    <message>
        <source>模拟打标中止</source>
        <translation>Simulated marking aborted</translation>
    </message>
</context>
<context>
    <name>DxfParser</name>
    <message>
        <source>DXF 文件中无可导入的几何（共 %1 个实体，%2 个填充被忽略），不支持的实体类型：%3</source>
        <translation>No importable geometry in the DXF file (%1 entities in all, %2 fills ignored); entity types it holds that are not supported: %3</translation>
    </message>
    <message>
        <source>DXF 文件中有 %1 个字节不是有效的 UTF-8，已各自替换为“�”</source>
        <translation>%1 bytes of the DXF file are not valid UTF-8; each was replaced with “�”</translation>
    </message>
    <message>
        <source>%1 个实心区域（SOLID、TRACE、3DFACE）只导入了轮廓，填充未导入</source>
        <translation>%1 solid areas (SOLID, TRACE, 3DFACE) were imported as outlines only; their fill was not imported</translation>
    </message>
    <message>
        <source>DXF 文件的代码页 %1 无法识别，其中的非 ASCII 文字按 %2 读取，可能不正确</source>
        <translation>The DXF file&apos;s code page %1 is not recognised; its non-ASCII text was read as %2 and may be wrong</translation>
    </message>
    <message>
        <source>DXF 文件中有 %1 处字节不是代码页 %2 中的字符，已各自替换为“�”</source>
        <translation>%1 byte sequences of the DXF file are not characters of code page %2; each was replaced with “�”</translation>
    </message>
    <message>
        <source>%1 条长度为零的直线（LINE）无轮廓，未导入</source>
        <translation>%1 zero-length lines (LINE) have no outline and were not imported</translation>
    </message>
</context>
<context>
    <name>EditDialog</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>FThetaCorrector</name>
    <message>
        <source>双三次样条</source>
        <translation>Bicubic spline</translation>
    </message>
    <message>
        <source>推荐默认。C¹ 平滑，5×5 以上网格精度高。</source>
        <translation>Recommended default. C¹ smooth, accurate with grids of 5×5 and more.</translation>
    </message>
    <message>
        <source>双线性插值</source>
        <translation>Bilinear interpolation</translation>
    </message>
    <message>
        <source>快速验证 / 对比用。网格线处有折角，精度一般。</source>
        <translation>For quick checks / comparison. Kinks at grid lines, average accuracy.</translation>
    </message>
    <message>
        <source>三次 B 样条（C² 平滑）</source>
        <translation>Cubic B-spline (C² smooth)</translation>
    </message>
    <message>
        <source>C² 最平滑。抗测量噪声最好，需 ≥ 4×4 网格。</source>
        <translation>Smoothest (C²). Best against measurement noise, needs a grid of ≥ 4×4.</translation>
    </message>
    <message>
        <source>三阶多项式（适合外推）</source>
        <translation>Cubic polynomial (extrapolates)</translation>
    </message>
    <message>
        <source>可幅面外推。参数少、全局光滑，适合中心对称畸变。</source>
        <translation>Extrapolates beyond the field. Few parameters, globally smooth, suits centrally symmetric distortion.</translation>
    </message>
    <message>
        <source>薄板样条（散点友好）</source>
        <translation>Thin-plate spline (scattered points)</translation>
    </message>
    <message>
        <source>支持散点测量。工件局部打标 / 异形工件首选。</source>
        <translation>Supports scattered measurements. First choice for partial-field marking / odd-shaped workpieces.</translation>
    </message>
</context>
<context>
    <name>FThetaTable</name>
    <message>
        <source>文件过大（上限 64 MiB）</source>
        <translation>File too large (limit 64 MiB)</translation>
    </message>
    <message>
        <source>文件格式错误：不是 JSON 对象</source>
        <translation>Bad file format: not a JSON object</translation>
    </message>
    <message>
        <source>不是有效的 F-Theta 校正文件</source>
        <translation>Not a valid F-Theta correction file</translation>
    </message>
    <message>
        <source>版本不支持：%1</source>
        <translation>Unsupported version: %1</translation>
    </message>
    <message>
        <source>幅面尺寸无效</source>
        <translation>Invalid field size</translation>
    </message>
    <message>
        <source>网格行列数无效</source>
        <translation>Invalid grid row/column count</translation>
    </message>
    <message>
        <source>测量点数与网格不符</source>
        <translation>Measure point count does not match the grid</translation>
    </message>
</context>
<context>
    <name>FThetaVisualCanvas</name>
    <message>
        <source>点 %1-%2
理论  (%3, %4) mm
实测  (%5, %6) mm
偏差  ΔX=%7  ΔY=%8
      |Δ| = %9 mm</source>
        <translation>Point %1-%2
Nominal  (%3, %4) mm
Measured  (%5, %6) mm
Error  ΔX=%7  ΔY=%8
      |Δ| = %9 mm</translation>
    </message>
    <message>
        <source>暂无数据</source>
        <translation>No data</translation>
    </message>
</context>
<context>
    <name>FThetaVisualDialog</name>
    <message>
        <source>%1 ... (共 %2 项)</source>
        <translation>%1 ... (%2 items)</translation>
    </message>
    <message>
        <source>F-Theta 校正可视化</source>
        <translation>F-Theta Correction View</translation>
    </message>
    <message>
        <source>Correction Visualization</source>
        <translation>Correction Visualization</translation>
    </message>
    <message>
        <source>统计</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>RMS 综合</source>
        <translation>RMS overall</translation>
    </message>
    <message>
        <source>最大偏差</source>
        <translation>Max error</translation>
    </message>
    <message>
        <source>RMS · X</source>
        <translation>RMS · X</translation>
    </message>
    <message>
        <source>RMS · Y</source>
        <translation>RMS · Y</translation>
    </message>
    <message>
        <source>已测点</source>
        <translation>Measured points</translation>
    </message>
    <message>
        <source>算法系数</source>
        <translation>Algorithm coefficients</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>数值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>▶  重放动画</source>
        <translation>▶  Replay animation</translation>
    </message>
    <message>
        <source>⟲  复位视图</source>
        <translation>⟲  Reset view</translation>
    </message>
    <message>
        <source>提示：滚轮缩放 · 拖动平移 · 双击复位 · 悬停查看点数据</source>
        <translation>Tip: wheel zooms · drag pans · double-click resets · hover shows point data</translation>
    </message>
    <message>
        <source>F-Theta 校正可视化 — %1</source>
        <translation>F-Theta Correction View — %1</translation>
    </message>
    <message>
        <source>算法 id</source>
        <translation>Algorithm id</translation>
    </message>
    <message>
        <source>算法名</source>
        <translation>Algorithm name</translation>
    </message>
    <message>
        <source>是否需要 LUT</source>
        <translation>Needs LUT</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>幅面</source>
        <translation>Field size</translation>
    </message>
    <message>
        <source>网格</source>
        <translation>Grid</translation>
    </message>
</context>
<context>
    <name>FieldSizeDialog</name>
    <message>
        <source>打标幅面设置</source>
        <translation>Field Size Settings</translation>
    </message>
    <message>
        <source>? 帮助</source>
        <translation>? Help</translation>
    </message>
    <message>
        <source>打开 F-Theta 校正使用手册</source>
        <translation>Open the F-Theta correction manual</translation>
    </message>
    <message>
        <source>设置并保存</source>
        <translation>Set and save</translation>
    </message>
    <message>
        <source>保存校正表、界面状态与振镜参数（不改变幅面）</source>
        <translation>Save the correction table, dialog state and galvo parameters (field size unchanged)</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>直接关闭对话框，不保存本次修改。
如需保存请先点【设置并保存】。</source>
        <translation>Close the dialog without saving this session&apos;s changes.
To save, click [Set and save] first.</translation>
    </message>
    <message>
        <source>幅面尺寸</source>
        <translation>Field size</translation>
    </message>
    <message>
        <source>当前实际生效的打标幅面。
修改上方宽度/高度后，点下方【设置幅面】按钮才会更新。</source>
        <translation>The marking field size in effect now.
After changing width/height above, click [Set field size] below to update it.</translation>
    </message>
    <message>
        <source>设置幅面</source>
        <translation>Set field size</translation>
    </message>
    <message>
        <source>把上方宽度 / 高度应用到软件和当前校正表。
点击后「当前打标幅面」才会更新。</source>
        <translation>Apply the width / height above to the software and the current correction table.
&quot;Current field size&quot; is updated only after this click.</translation>
    </message>
    <message>
        <source>宽度：</source>
        <translation>Width:</translation>
    </message>
    <message>
        <source>高度：</source>
        <translation>Height:</translation>
    </message>
    <message>
        <source>当前打标幅面：</source>
        <translation>Current field size:</translation>
    </message>
    <message>
        <source>振镜接线</source>
        <translation>Galvo wiring</translation>
    </message>
    <message>
        <source>X/Y 振镜互换</source>
        <translation>Swap X/Y galvo</translation>
    </message>
    <message>
        <source>当振镜 X/Y 接线接反时勾选
勾选后：软件 X 方向的坐标送往 Y 通道，反之亦然</source>
        <translation>Check when the galvo X/Y wires are swapped
When checked: software X coordinates go to the Y channel, and vice versa</translation>
    </message>
    <message>
        <source>0°   （正常）</source>
        <translation>0°   (normal)</translation>
    </message>
    <message>
        <source>90° （顺时针）</source>
        <translation>90° (clockwise)</translation>
    </message>
    <message>
        <source>180°（旋转半圈）</source>
        <translation>180° (half turn)</translation>
    </message>
    <message>
        <source>270°（逆时针 90°）</source>
        <translation>270° (counter-clockwise 90°)</translation>
    </message>
    <message>
        <source>※ 仅在硬件接线接反 / 工件朝向不对时启用，正常保持默认。</source>
        <translation>※ Only when the hardware wiring is reversed / the workpiece orientation is wrong; otherwise keep the default.</translation>
    </message>
    <message>
        <source>打标方向：</source>
        <translation>Mark direction:</translation>
    </message>
    <message>
        <source>振镜参数</source>
        <translation>Galvo parameters</translation>
    </message>
    <message>
        <source>下发到控制器的每个 mc_inp_t 的坐标系号（CDN）。
默认 4；不同机型的控制卡可能不同，请参考设备手册。</source>
        <translation>Coordinate system number (CDN) of every mc_inp_t sent to the controller.
Default 4; cards of other models may differ, see the device manual.</translation>
    </message>
    <message>
        <source>简便模式下辅助段长度 L = SYNCS × 10μs × V1。
默认 14；不同振镜型号响应不同，可按需调整。</source>
        <translation>In simple mode the run-in length L = SYNCS × 10μs × V1.
Default 14; galvo models respond differently, adjust as needed.</translation>
    </message>
    <message>
        <source>振镜 CDN：</source>
        <translation>Galvo CDN:</translation>
    </message>
    <message>
        <source>振镜 SYNCS：</source>
        <translation>Galvo SYNCS:</translation>
    </message>
    <message>
        <source>打标完成停留点</source>
        <translation>Park point after marking</translation>
    </message>
    <message>
        <source>打标结束后振镜停留点的 X 坐标（mm），默认 0 为幅面中心。</source>
        <translation>X coordinate (mm) where the galvo parks after marking; default 0 is the field center.</translation>
    </message>
    <message>
        <source>打标结束后振镜停留点的 Y 坐标（mm），默认 0 为幅面中心。</source>
        <translation>Y coordinate (mm) where the galvo parks after marking; default 0 is the field center.</translation>
    </message>
    <message>
        <source>归位到停泊点的移动速度，默认 2000 mm/s。</source>
        <translation>Speed of the move to the park point, default 2000 mm/s.</translation>
    </message>
    <message>
        <source>X：</source>
        <translation>X:</translation>
    </message>
    <message>
        <source>Y：</source>
        <translation>Y:</translation>
    </message>
    <message>
        <source>归位速度：</source>
        <translation>Park speed:</translation>
    </message>
    <message>
        <source>✓ 幅面已设置为 %1 × %2 mm</source>
        <translation>✓ Field size set to %1 × %2 mm</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Save failed</translation>
    </message>
    <message>
        <source>✅ 设置已保存
   当前幅面：%1 × %2 mm
   X/Y 互换：%3   打标方向：%4°
   振镜 CDN：%5   SYNCS：%6
   打标完成停留点：(%7, %8) mm</source>
        <translation>✅ Settings saved
   Field size: %1 × %2 mm
   Swap X/Y: %3   Mark direction: %4°
   Galvo CDN: %5   SYNCS: %6
   Park point after marking: (%7, %8) mm</translation>
    </message>
    <message>
        <source>开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>未找到帮助文件 ftheta_manual.html。

已尝试以下位置：
%1</source>
        <translation>Help file ftheta_manual.html not found.

Locations tried:
%1</translation>
    </message>
    <message>
        <source>F-Theta 校正</source>
        <translation>F-Theta correction</translation>
    </message>
    <message>
        <source>启用校正</source>
        <translation>Enable correction</translation>
    </message>
    <message>
        <source>勾选后正式打标经过当前校正表校正</source>
        <translation>When checked, marking goes through the current correction table</translation>
    </message>
    <message>
        <source>新建</source>
        <translation>New</translation>
    </message>
    <message>
        <source>新建一张校正表（名称即文件名）</source>
        <translation>Create a new correction table (the name is the file name)</translation>
    </message>
    <message>
        <source>目录</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>打开校正表所在目录</source>
        <translation>Open the folder of the correction tables</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>删除当前选中的校正表</source>
        <translation>Delete the selected correction table</translation>
    </message>
    <message>
        <source>表：</source>
        <translation>Table:</translation>
    </message>
    <message>
        <source>选择 F-Theta 校正算法</source>
        <translation>Choose the F-Theta correction algorithm</translation>
    </message>
    <message>
        <source>算法：</source>
        <translation>Algorithm:</translation>
    </message>
    <message>
        <source>列 </source>
        <translation>Cols </translation>
    </message>
    <message>
        <source>行 </source>
        <translation>Rows </translation>
    </message>
    <message>
        <source>打标网格</source>
        <translation>Mark grid</translation>
    </message>
    <message>
        <source>打标校正测试网格</source>
        <translation>Mark the correction test grid</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Abort</translation>
    </message>
    <message>
        <source>网格：</source>
        <translation>Grid:</translation>
    </message>
    <message>
        <source>速 </source>
        <translation>Spd </translation>
    </message>
    <message>
        <source>功 </source>
        <translation>Pwr </translation>
    </message>
    <message>
        <source>频 </source>
        <translation>Freq </translation>
    </message>
    <message>
        <source>释 </source>
        <translation>Rel </translation>
    </message>
    <message>
        <source>区域：</source>
        <translation>Area:</translation>
    </message>
    <message>
        <source>选中点</source>
        <translation>Selected point</translation>
    </message>
    <message>
        <source>迭代模式</source>
        <translation>Iterate mode</translation>
    </message>
    <message>
        <source>勾选后输入本轮实测，自动与上一轮累加，用于第二轮及之后迭代校正</source>
        <translation>When checked, enter this round&apos;s measurement; it is added to the previous round automatically, for the second and later correction rounds</translation>
    </message>
    <message>
        <source>点击网格选点</source>
        <translation>Click the grid to pick a point</translation>
    </message>
    <message>
        <source>标记已测</source>
        <translation>Mark measured</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>已填：0/0</source>
        <translation>Filled: 0/0</translation>
    </message>
    <message>
        <source>RMS：0.000</source>
        <translation>RMS: 0.000</translation>
    </message>
    <message>
        <source>最大：0.000</source>
        <translation>Max: 0.000</translation>
    </message>
    <message>
        <source>应用校正</source>
        <translation>Apply correction</translation>
    </message>
    <message>
        <source>复位</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>全部已测</source>
        <translation>All measured</translation>
    </message>
    <message>
        <source>另存</source>
        <translation>Save as</translation>
    </message>
    <message>
        <source>📊 可视化</source>
        <translation>📊 Visualize</translation>
    </message>
    <message>
        <source>点击上方网格选择测量点</source>
        <translation>Click the grid above to choose a measure point</translation>
    </message>
    <message>
        <source>请先选择或新建一个校正表</source>
        <translation>Choose or create a correction table first</translation>
    </message>
    <message>
        <source>点 %1-%2    理论 (%3, %4) mm</source>
        <translation>Point %1-%2    nominal (%3, %4) mm</translation>
    </message>
    <message>
        <source>ΔX %1 mm    ΔY %2 mm</source>
        <translation>ΔX %1 mm    ΔY %2 mm</translation>
    </message>
    <message>
        <source>尚未测量</source>
        <translation>Not measured yet</translation>
    </message>
    <message>
        <source>RMS：0.000 mm</source>
        <translation>RMS: 0.000 mm</translation>
    </message>
    <message>
        <source>最大：0.000 mm</source>
        <translation>Max: 0.000 mm</translation>
    </message>
    <message>
        <source>已填：%1/%2</source>
        <translation>Filled: %1/%2</translation>
    </message>
    <message>
        <source>RMS：%1 mm</source>
        <translation>RMS: %1 mm</translation>
    </message>
    <message>
        <source>最大：%1 mm</source>
        <translation>Max: %1 mm</translation>
    </message>
    <message>
        <source>本轮 X=%1 → real=%2（基准 %3）</source>
        <translation>This round X=%1 → real=%2 (base %3)</translation>
    </message>
    <message>
        <source>本轮 Y=%1 → real=%2（基准 %3）</source>
        <translation>This round Y=%1 → real=%2 (base %3)</translation>
    </message>
    <message>
        <source>标记全部为已测</source>
        <translation>Mark all as measured</translation>
    </message>
    <message>
        <source>当前所有点已经是已测状态。</source>
        <translation>All points are already measured.</translation>
    </message>
    <message>
        <source>将把所有未测点标记为已测（实测 = 理论）。
已填的 %1 个测量点保持不变。

是否继续？</source>
        <translation>All unmeasured points will be marked as measured (measured = nominal).
The %1 points already filled stay unchanged.

Continue?</translation>
    </message>
    <message>
        <source>✓ 已将全部点标记为已测（实测 = 理论）</source>
        <translation>✓ All points marked as measured (measured = nominal)</translation>
    </message>
    <message>
        <source>清除测量值</source>
        <translation>Clear measurements</translation>
    </message>
    <message>
        <source>确定要清除所有测量值吗？
所有点将恢复为「未测」状态（理论位置不变）。</source>
        <translation>Clear all measurements?
Every point returns to &quot;not measured&quot; (nominal positions unchanged).</translation>
    </message>
    <message>
        <source>🔁 迭代模式已启用。输入框中填「本轮打标后的实测落点」，软件会自动与上一轮累加。</source>
        <translation>🔁 Iterate mode on. Enter the measured position after this round&apos;s marking; it is added to the previous round automatically.</translation>
    </message>
    <message>
        <source>迭代模式已关闭。输入框直接作为 real 存入。</source>
        <translation>Iterate mode off. The input is stored as real directly.</translation>
    </message>
    <message>
        <source>打标</source>
        <translation>Mark</translation>
    </message>
    <message>
        <source>控制器未初始化</source>
        <translation>Controller not initialized</translation>
    </message>
    <message>
        <source>控制卡未连接</source>
        <translation>Card not connected</translation>
    </message>
    <message>
        <source>控制卡忙，请稍后</source>
        <translation>Card busy, please wait</translation>
    </message>
    <message>
        <source>当前控制器不支持测试打标</source>
        <translation>The current controller does not support test marking</translation>
    </message>
    <message>
        <source>正在打标测试网格（带校正，用于迭代验证残余误差）...</source>
        <translation>Marking the test grid (with correction, to verify the residual error)...</translation>
    </message>
    <message>
        <source>正在打标测试网格（无校正，用于首次测量原始误差）...</source>
        <translation>Marking the test grid (no correction, to measure the raw error first)...</translation>
    </message>
    <message>
        <source>⚠ 已请求中止测试网格打标</source>
        <translation>⚠ Abort of the test grid requested</translation>
    </message>
    <message>
        <source>✓ 打标完成（带校正）。测量残余偏差：
  · 全部 &lt; 0.01mm → 校正完成
  · 某点仍偏大 → 勾选「迭代模式」后把残余值填入
    实测框，软件自动累加，再点【应用校正】迭代</source>
        <translation>✓ Marking done (with correction). Measure the residual deviation:
  · all &lt; 0.01mm → correction done
  · a point still too far off → check &quot;Iterate mode&quot;, enter the residual in
    the measured fields (added automatically), then click [Apply correction] again</translation>
    </message>
    <message>
        <source>✓ 打标完成（无校正）。请测量并填入实测坐标，然后点【应用校正】生成 LUT</source>
        <translation>✓ Marking done (no correction). Measure and enter the real coordinates, then click [Apply correction] to build the LUT</translation>
    </message>
    <message>
        <source>（无校正表）</source>
        <translation>(no correction table)</translation>
    </message>
    <message>
        <source>（无可用校正表）</source>
        <translation>(no correction table available)</translation>
    </message>
    <message>
        <source>加载失败</source>
        <translation>Load failed</translation>
    </message>
    <message>
        <source>无法加载校正表：%1</source>
        <translation>Cannot load correction table: %1</translation>
    </message>
    <message>
        <source>(未加载)</source>
        <translation>(not loaded)</translation>
    </message>
    <message>
        <source>LUT 生成：—（未生成）</source>
        <translation>LUT built: — (not built)</translation>
    </message>
    <message>
        <source>刚刚</source>
        <translation>just now</translation>
    </message>
    <message>
        <source>%1 分钟前</source>
        <translation>%1 min ago</translation>
    </message>
    <message>
        <source>%1 天前</source>
        <translation>%1 days ago</translation>
    </message>
    <message>
        <source>%1 小时前</source>
        <translation>%1 h ago</translation>
    </message>
    <message>
        <source>LUT 生成：%1（%2）</source>
        <translation>LUT built: %1 (%2)</translation>
    </message>
    <message>
        <source>📄 &lt;b&gt;正在使用：%1&lt;/b&gt;&amp;nbsp;&amp;nbsp;&amp;nbsp;幅面 %2 × %3 mm&amp;nbsp;&amp;nbsp;&amp;nbsp;网格 %4 × %5&lt;br&gt;%6</source>
        <translation>📄 &lt;b&gt;In use: %1&lt;/b&gt;&amp;nbsp;&amp;nbsp;&amp;nbsp;field %2 × %3 mm&amp;nbsp;&amp;nbsp;&amp;nbsp;grid %4 × %5&lt;br&gt;%6</translation>
    </message>
    <message>
        <source>文件路径：
%1</source>
        <translation>File path:
%1</translation>
    </message>
    <message>
        <source>幅面 %1×%2 mm，实际测量 %3×%4 mm</source>
        <translation>Field %1×%2 mm, measured area %3×%4 mm</translation>
    </message>
    <message>
        <source>新建表</source>
        <translation>New table</translation>
    </message>
    <message>
        <source>表_%1</source>
        <translation>table_%1</translation>
    </message>
    <message>
        <source>新建校正表</source>
        <translation>New correction table</translation>
    </message>
    <message>
        <source>请输入校正表名称（会作为文件名）：</source>
        <translation>Enter the correction table name (used as the file name):</translation>
    </message>
    <message>
        <source>名称不能为空。</source>
        <translation>The name must not be empty.</translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation>File exists</translation>
    </message>
    <message>
        <source>名为「%1.ftheta」的文件已存在。
是否覆盖？</source>
        <translation>A file named &quot;%1.ftheta&quot; already exists.
Overwrite it?</translation>
    </message>
    <message>
        <source>副本</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>_副本</source>
        <translation>_copy</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>F-Theta 校正表 (*.ftheta)</source>
        <translation>F-Theta correction table (*.ftheta)</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>已保存到：
%1

可以拷贝此文件到其它机器使用。</source>
        <translation>Saved to:
%1

This file can be copied to other machines.</translation>
    </message>
    <message>
        <source>删除校正表</source>
        <translation>Delete correction table</translation>
    </message>
    <message>
        <source>当前没有可删除的校正表。</source>
        <translation>There is no correction table to delete.</translation>
    </message>
    <message>
        <source>确定要删除校正表：

    %1

删除后无法恢复。</source>
        <translation>Delete the correction table:

    %1

This cannot be undone.</translation>
    </message>
    <message>
        <source>

注意：这是默认表，删除后系统会自动重新创建一个空的 default 表。</source>
        <translation>

Note: this is the default table; after deleting it an empty default table is created again.</translation>
    </message>
    <message>
        <source>删除失败</source>
        <translation>Delete failed</translation>
    </message>
    <message>
        <source>无法删除文件：
%1</source>
        <translation>Cannot delete the file:
%1</translation>
    </message>
    <message>
        <source>复位校正表</source>
        <translation>Reset correction table</translation>
    </message>
    <message>
        <source>将按当前幅面 %1 × %2 mm 重建整个网格，
并把所有测量点标记为未测量。

是否继续？</source>
        <translation>The whole grid will be rebuilt for the current field %1 × %2 mm,
and every measure point marked as not measured.

Continue?</translation>
    </message>
    <message>
        <source>✓ 已复位（按当前幅面重建，全部未测量）</source>
        <translation>✓ Reset (rebuilt for the current field, nothing measured)</translation>
    </message>
    <message>
        <source>可视化</source>
        <translation>Visualization</translation>
    </message>
    <message>
        <source>请先加载一张校正表。</source>
        <translation>Load a correction table first.</translation>
    </message>
    <message>
        <source>当前表没有任何已测点。
请先录入实测值，或点击「标记全部为已测」后再看。</source>
        <translation>The current table has no measured point.
Enter measurements first, or click &quot;Mark all as measured&quot;.</translation>
    </message>
    <message>
        <source>⚠ LUT 生成失败：算法「%1」无法用当前网格建立校正，打标不使用校正。</source>
        <translation>⚠ LUT build failed: algorithm &quot;%1&quot; cannot build a correction from the current grid; marking runs without correction.</translation>
    </message>
    <message>
        <source>算法</source>
        <translation>Algorithm</translation>
    </message>
    <message>
        <source>算法「%1」在本机未注册。</source>
        <translation>Algorithm &quot;%1&quot; is not registered on this machine.</translation>
    </message>
    <message>
        <source>✓ 已切换算法：%1</source>
        <translation>✓ Algorithm switched: %1</translation>
    </message>
    <message>
        <source>F-Theta</source>
        <translation>F-Theta</translation>
    </message>
    <message>
        <source>请先新建或选择一个校正表</source>
        <translation>Create or choose a correction table first</translation>
    </message>
    <message>
        <source>请先填写至少一个测量点的实际位置。</source>
        <translation>Enter the real position of at least one measure point first.</translation>
    </message>
    <message>
        <source>LUT 生成失败：算法「%1」无法用当前 %2 × %3 网格（%4 个测量点）建立校正。

打标不会使用该校正，请换用其它算法或调整网格。</source>
        <translation>LUT build failed: algorithm &quot;%1&quot; cannot build a correction from the current %2 × %3 grid (%4 measure points).

Marking will not use this correction; choose another algorithm or change the grid.</translation>
    </message>
    <message>
        <source>✓ 已应用校正并生效（%1 个测量点）</source>
        <translation>✓ Correction applied and in effect (%1 measure points)</translation>
    </message>
    <message>
        <source>✓ 已生成 LUT（%1 个测量点）。当前未勾选&quot;启用校正&quot;，打标时校正不会生效。</source>
        <translation>✓ LUT built (%1 measure points). &quot;Enable correction&quot; is unchecked, so marking does not use it.</translation>
    </message>
    <message>
        <source>LUT 已生成。

当前&quot;启用校正&quot;复选框未勾选，打标不会使用该校正。

如需生效，请勾选上方的&quot;启用校正&quot;。</source>
        <translation>LUT built.

The &quot;Enable correction&quot; box is unchecked, so marking will not use this correction.

To use it, check &quot;Enable correction&quot; above.</translation>
    </message>
</context>
<context>
    <name>FontImporter</name>
    <message>
        <source>字体已导入：%1</source>
        <translation>Font imported: %1</translation>
    </message>
    <message>
        <source>字体导入失败：
%1</source>
        <translation>Font import failed:
%1</translation>
    </message>
    <message>
        <source>字库已导入：%1</source>
        <translation>Single-line font imported: %1</translation>
    </message>
    <message>
        <source>导入失败：%1</source>
        <translation>Import failed: %1</translation>
    </message>
    <message>
        <source>找不到文件</source>
        <translation>File not found</translation>
    </message>
    <message>
        <source>目标文件已存在且无法覆盖：
%1</source>
        <translation>The target file exists and cannot be overwritten:
%1</translation>
    </message>
    <message>
        <source>拷贝失败：
%1 → %2</source>
        <translation>Copy failed:
%1 → %2</translation>
    </message>
    <message>
        <source>已替换字库目录中的同名文件。</source>
        <translation>A file of the same name in the font folder was replaced.</translation>
    </message>
</context>
<context>
    <name>FontManagerDialog</name>
    <message>
        <source>字库管理</source>
        <translation>Font Manager</translation>
    </message>
    <message>
        <source>已导入的字库。单线字库用于 JSF 单线字（.jsf/.shx/.stf），TrueType/OpenType 用于普通文字（.ttf/.otf）。
提示：请确保您已获得这些字库的合法使用许可。</source>
        <translation>Imported fonts. Single-line fonts are for single-line JSF text (.jsf/.shx/.stf); TrueType/OpenType fonts for normal text (.ttf/.otf).
Note: make sure you are licensed to use these fonts.</translation>
    </message>
    <message>
        <source>搜索字体名、类型或路径...</source>
        <translation>Search font name, type or path...</translation>
    </message>
    <message>
        <source>可输入多个关键字（空格分隔）；所有关键字都匹配时才显示</source>
        <translation>Several keywords allowed (space separated); shown only when all match</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>全部类型</source>
        <translation>All types</translation>
    </message>
    <message>
        <source>单线字库（STF/SHX）</source>
        <translation>Single-line fonts (STF/SHX)</translation>
    </message>
    <message>
        <source>SHX</source>
        <translation>SHX</translation>
    </message>
    <message>
        <source>STF</source>
        <translation>STF</translation>
    </message>
    <message>
        <source>TrueType (TTF)</source>
        <translation>TrueType (TTF)</translation>
    </message>
    <message>
        <source>OpenType (OTF)</source>
        <translation>OpenType (OTF)</translation>
    </message>
    <message>
        <source>字体名</source>
        <translation>Font name</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>路径</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>导入字库...</source>
        <translation>Import Fonts...</translation>
    </message>
    <message>
        <source>支持 .jsf/.shx/.stf/.ttf/.otf</source>
        <translation>Supports .jsf/.shx/.stf/.ttf/.otf</translation>
    </message>
    <message>
        <source>移除选中</source>
        <translation>Remove Selected</translation>
    </message>
    <message>
        <source>删除字库文件；单线字库立即生效，TTF/OTF 需重启后完全生效</source>
        <translation>Deletes the font files; single-line fonts take effect at once, TTF/OTF fully after a restart</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>单线字库 (SHX)</source>
        <translation>Single-line font (SHX)</translation>
    </message>
    <message>
        <source>单线字库 (STF)</source>
        <translation>Single-line font (STF)</translation>
    </message>
    <message>
        <source>没有匹配的字库</source>
        <translation>No matching fonts</translation>
    </message>
    <message>
        <source>共 %1 个，显示 %2 个</source>
        <translation>%1 in total, %2 shown</translation>
    </message>
    <message>
        <source>请先选中要移除的字库。</source>
        <translation>Select the fonts to remove first.</translation>
    </message>
    <message>
        <source>确定移除以下 %1 个字库？

%2

单线字库移除后立即生效；TTF/OTF 需重启程序后完全生效。</source>
        <translation>Remove these %1 fonts?

%2

Single-line fonts are removed at once; TTF/OTF fully after the program restarts.</translation>
    </message>
    <message>
        <source>移除字库</source>
        <translation>Remove Fonts</translation>
    </message>
    <message>
        <source>以下文件无法删除：
%1</source>
        <translation>These files cannot be deleted:
%1</translation>
    </message>
</context>
<context>
    <name>GraphicListPanel</name>
    <message>
        <source>%1（打标顺序 %2）</source>
        <translation>%1 (marking order %2)</translation>
    </message>
    <message>
        <source>图形列表</source>
        <translation>Object List</translation>
    </message>
    <message>
        <source>图形</source>
        <translation>Object</translation>
    </message>
    <message>
        <source>层</source>
        <translation>Layer</translation>
    </message>
    <message>
        <source>识别名</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>矩形</source>
        <translation>Rectangle</translation>
    </message>
    <message>
        <source>圆</source>
        <translation>Circle</translation>
    </message>
    <message>
        <source>直线</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>多段线</source>
        <translation>Polyline</translation>
    </message>
    <message>
        <source>多边形</source>
        <translation>Polygon</translation>
    </message>
    <message>
        <source>B曲线</source>
        <translation>B-curve</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>条码</source>
        <translation>Barcode</translation>
    </message>
    <message>
        <source>二维码</source>
        <translation>2D code</translation>
    </message>
    <message>
        <source>组合</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>未知IO</source>
        <translation>Unknown IO</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>等输入</source>
        <translation>Wait input</translation>
    </message>
    <message>
        <source>延时</source>
        <translation>Delay</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>修改宽度</source>
        <translation>Change width</translation>
    </message>
    <message>
        <source>修改高度</source>
        <translation>Change height</translation>
    </message>
    <message>
        <source>编辑文字</source>
        <translation>Edit text</translation>
    </message>
    <message>
        <source>当前字体：%1 %2px
点击修改</source>
        <translation>Current font: %1 %2px
Click to change</translation>
    </message>
    <message>
        <source>修改条码设置</source>
        <translation>Change barcode settings</translation>
    </message>
    <message>
        <source>条码转位图</source>
        <translation>Barcode to bitmap</translation>
    </message>
    <message>
        <source>条码转矢量</source>
        <translation>Barcode to vector</translation>
    </message>
    <message>
        <source>勾选：所有填充 → 轮廓
不勾：轮廓 → 所有填充</source>
        <translation>Checked: all hatches → outline
Unchecked: outline → all hatches</translation>
    </message>
    <message>
        <source>轮廓加工次数
设为 0 表示不加工轮廓
组合对象：覆盖组内全部子对象；嵌套组合取最外层
最终次数 = 轮廓层加工次数 × 此数值</source>
        <translation>Outline passes
0 means the outline is not marked
Groups: applies to all members; nested groups take the outermost
Total passes = outline layer passes × this value</translation>
    </message>
    <message>
        <source>填充计算完成后，绕填充区域外围再走一遍轮廓。
边界使用本组填充的层/参数（与对象轮廓次数相互独立）。</source>
        <translation>After the hatch is computed, trace the outline around the hatched area once more.
The edge uses this hatch group&apos;s layer/parameters (independent of the object&apos;s outline passes).</translation>
    </message>
    <message>
        <source>该填充方式不使用角度参数
（沿轮廓或中心自适应，无固定扫描方向）</source>
        <translation>This hatch type does not use the angle
(adapts to the outline or center, no fixed scan direction)</translation>
    </message>
    <message>
        <source>该填充方式不使用方向参数
（沿轮廓或中心自适应）</source>
        <translation>This hatch type does not use the direction
(adapts to the outline or center)</translation>
    </message>
    <message>
        <source>≤ 8 字符</source>
        <translation>≤ 8 characters</translation>
    </message>
    <message>
        <source>用于在图形列表中标记对象，默认空白</source>
        <translation>Marks the object in the object list; blank by default</translation>
    </message>
    <message>
        <source>文字内容</source>
        <translation>Text content</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>打开当前对象的详细设置对话框</source>
        <translation>Open the detailed settings dialog of the current object</translation>
    </message>
    <message>
        <source>X 轴缩放比例（1.0 = 原始大小）</source>
        <translation>X scale factor (1.0 = original size)</translation>
    </message>
    <message>
        <source>Y 轴缩放比例（1.0 = 原始大小）</source>
        <translation>Y scale factor (1.0 = original size)</translation>
    </message>
    <message>
        <source>等比</source>
        <translation>Keep ratio</translation>
    </message>
    <message>
        <source>锁定宽高比例：缩放时保持宽高比</source>
        <translation>Lock aspect ratio: keep width/height ratio when scaling</translation>
    </message>
    <message>
        <source>锁定</source>
        <translation>Lock</translation>
    </message>
    <message>
        <source>锁定后，对象不可被拖动、缩放、旋转或修改属性
锁定对象仍然可以被选中和复制</source>
        <translation>A locked object cannot be dragged, scaled, rotated or changed
Locked objects can still be selected and copied</translation>
    </message>
    <message>
        <source>类型：</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>名称：</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>内容：</source>
        <translation>Content:</translation>
    </message>
    <message>
        <source>X：</source>
        <translation>X:</translation>
    </message>
    <message>
        <source>Y：</source>
        <translation>Y:</translation>
    </message>
    <message>
        <source>W：</source>
        <translation>W:</translation>
    </message>
    <message>
        <source>H：</source>
        <translation>H:</translation>
    </message>
    <message>
        <source>SX：</source>
        <translation>SX:</translation>
    </message>
    <message>
        <source>SY：</source>
        <translation>SY:</translation>
    </message>
    <message>
        <source>旋转：</source>
        <translation>Rotate:</translation>
    </message>
    <message>
        <source>未选中</source>
        <translation>Nothing selected</translation>
    </message>
    <message>
        <source>跳号…</source>
        <translation>Numbering…</translation>
    </message>
    <message>
        <source>配置当前选中对象的跳号
（内容格式 / 数据源 / 起始值 / 步进）</source>
        <translation>Configure numbering of the selected object
(content format / source / start value / step)</translation>
    </message>
    <message>
        <source>编辑…</source>
        <translation>Edit…</translation>
    </message>
    <message>
        <source>打开当前对象的详细属性编辑对话框</source>
        <translation>Open the detailed property dialog of the current object</translation>
    </message>
    <message>
        <source>跳号：</source>
        <translation>Numbering:</translation>
    </message>
    <message>
        <source>填充</source>
        <translation>Hatch</translation>
    </message>
    <message>
        <source>先加工填充</source>
        <translation>Hatch first</translation>
    </message>
    <message>
        <source>轮廓次数:</source>
        <translation>Outline passes:</translation>
    </message>
    <message>
        <source>填 %1</source>
        <translation>Hatch %1</translation>
    </message>
    <message>
        <source>位图</source>
        <translation>Bitmap</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>平行</source>
        <translation>Parallel</translation>
    </message>
    <message>
        <source>交叉</source>
        <translation>Cross</translation>
    </message>
    <message>
        <source>绕线</source>
        <translation>Contour</translation>
    </message>
    <message>
        <source>弓形</source>
        <translation>Bow</translation>
    </message>
    <message>
        <source>叠层</source>
        <translation>Spiral</translation>
    </message>
    <message>
        <source>波浪</source>
        <translation>Wave</translation>
    </message>
    <message>
        <source>等距</source>
        <translation>Isoline</translation>
    </message>
    <message>
        <source>磨砂</source>
        <translation>Stipple</translation>
    </message>
    <message>
        <source>科技迷宫</source>
        <translation>Hilbert maze</translation>
    </message>
    <message>
        <source>单向</source>
        <translation>One-way</translation>
    </message>
    <message>
        <source>往复</source>
        <translation>Bidirectional</translation>
    </message>
    <message>
        <source>该组填充的重复加工次数
最终 = 轮廓层加工次数 × 此数值</source>
        <translation>Number of passes of this hatch group
Total = outline layer passes × this value</translation>
    </message>
    <message>
        <source>层 %1</source>
        <translation>Layer %1</translation>
    </message>
    <message>
        <source>居中</source>
        <translation>Center</translation>
    </message>
    <message>
        <source>勾选后填充线在轮廓内居中排布，首尾两端留白相等；
不勾选保持原行为。线数、密度、耗材量不变。</source>
        <translation>When checked, hatch lines are centered in the outline with equal margins at both ends;
unchecked keeps the old behavior. Line count, density and consumption unchanged.</translation>
    </message>
    <message>
        <source>绕边走一次</source>
        <translation>Walk edge once</translation>
    </message>
    <message>
        <source>方向：</source>
        <translation>Direction:</translation>
    </message>
    <message>
        <source>间距：</source>
        <translation>Spacing:</translation>
    </message>
    <message>
        <source>角度：</source>
        <translation>Angle:</translation>
    </message>
    <message>
        <source>缩进：</source>
        <translation>Inset:</translation>
    </message>
    <message>
        <source>次数：</source>
        <translation>Passes:</translation>
    </message>
    <message>
        <source>生成位图</source>
        <translation>Make bitmap</translation>
    </message>
    <message>
        <source>勾选：按位图方式打标（点阵采样）
不勾：按矢量方式打标（沿轮廓走）
对文字和条码有效；图片始终为位图</source>
        <translation>Checked: mark as bitmap (dot sampling)
Unchecked: mark as vector (along the outline)
For texts and barcodes; images are always bitmaps</translation>
    </message>
    <message>
        <source>位图打标使用的层参数
轮廓始终用对象自身的层参数
创建时与对象层一致，之后可独立设置</source>
        <translation>Layer parameters used for bitmap marking
The outline always uses the object&apos;s own layer
Same as the object layer when created, then set separately</translation>
    </message>
    <message>
        <source>一维条码的物理条高（mm）
与内容长度无关
内容短 → 窄，内容长 → 宽，高度不变
仅一维条码可用；二维条码 / 图片忽略</source>
        <translation>Physical bar height (mm) of a 1D barcode
Independent of the content length
Short content → narrow, long content → wide, height unchanged
1D barcodes only; 2D codes / images ignore it</translation>
    </message>
    <message>
        <source>填充文字</source>
        <translation>Fill text</translation>
    </message>
    <message>
        <source>勾选（默认）：字形填充实心
不勾：只画字形轮廓线（空心）
仅对文字的位图模式有效</source>
        <translation>Checked (default): glyphs filled solid
Unchecked: glyph outlines only (hollow)
Only for texts in bitmap mode</translation>
    </message>
    <message>
        <source>打标点水平方向密度（DPI）
600 DPI ≈ 点距 0.0423 mm
300 DPI ≈ 0.085 mm（较疏）
1200 DPI ≈ 0.021 mm（较密）
数值越大越清晰，打标越慢</source>
        <translation>Horizontal dot density (DPI)
600 DPI ≈ dot pitch 0.0423 mm
300 DPI ≈ 0.085 mm (coarser)
1200 DPI ≈ 0.021 mm (finer)
Higher is sharper, marking is slower</translation>
    </message>
    <message>
        <source>打标点垂直方向密度（DPI）
通常与水平 DPI 保持一致</source>
        <translation>Vertical dot density (DPI)
Usually the same as the horizontal DPI</translation>
    </message>
    <message>
        <source>双向</source>
        <translation>Bidir</translation>
    </message>
    <message>
        <source>勾选：蛇形扫描（相邻行方向交替），减少空跳
不勾（默认）：每行都从左到右</source>
        <translation>Checked: serpentine scan (adjacent rows alternate), fewer jumps
Unchecked (default): every row left to right</translation>
    </message>
    <message>
        <source>垂扫</source>
        <translation>V-scan</translation>
    </message>
    <message>
        <source>勾选：逐列扫描（沿 Y 方向）
不勾（默认）：逐行扫描（沿 X 方向）
采样矩阵尺寸不随扫描方向变化</source>
        <translation>Checked: scan column by column (along Y)
Unchecked (default): scan row by row (along X)
The sample matrix size does not depend on the scan direction</translation>
    </message>
    <message>
        <source>优化</source>
        <translation>Optimize</translation>
    </message>
    <message>
        <source>勾选：DA 域等间距采样，行/列间距严格均匀
     代价：整体尺寸允许约 ±1% 误差
不勾（默认）：物理尺寸严格
     行/列间距可能存在 DA 周期性跳动</source>
        <translation>Checked: equal spacing in the DA domain, rows/columns strictly even
     Cost: overall size may be off by about ±1%
Unchecked (default): exact physical size
     row/column spacing may show periodic DA steps</translation>
    </message>
    <message>
        <source>反色</source>
        <translation>Invert</translation>
    </message>
    <message>
        <source>勾选：位图灰度翻转（白底黑字 → 黑底白字）
不勾（默认）：保持原图灰度
对图片 / 文字位图 / 条码位图均有效</source>
        <translation>Checked: invert bitmap grey (black on white → white on black)
Unchecked (default): keep the original grey
For images / text bitmaps / barcode bitmaps</translation>
    </message>
    <message>
        <source>位图模式下源图长边的物理尺寸（mm）</source>
        <translation>Physical size (mm) of the source long side in bitmap mode</translation>
    </message>
    <message>
        <source>源图长边的像素数
由 DPI 自动同步：
  DPI 越大 → 所需像素越多
  DPI 越小 → 所需像素越少
此值仅供查看，不可手动修改</source>
        <translation>Pixel count of the source long side
Synced from the DPI:
  higher DPI → more pixels
  lower DPI → fewer pixels
Read only</translation>
    </message>
    <message>
        <source>最终生成的源位图像素尺寸
由 DPI 和物理尺寸共同决定</source>
        <translation>Pixel size of the generated source bitmap
Set by DPI and physical size together</translation>
    </message>
    <message>
        <source>根据当前宽高和源分辨率计算的 DPI
公式：DPI = 25.4 × 源像素数 / 物理尺寸
勾选&quot;使用源分辨率&quot;会按此值自动设置 DPI</source>
        <translation>DPI computed from the current size and source resolution
Formula: DPI = 25.4 × source pixels / physical size
&quot;Use source resolution&quot; sets the DPI to this value</translation>
    </message>
    <message>
        <source>用源分辨率</source>
        <translation>Use source res</translation>
    </message>
    <message>
        <source>按&quot;源分辨率 / 物理尺寸&quot;计算 DPI 并应用
效果：1 个源像素 = 1 个打标点
应用后仍可手动微调 DPI</source>
        <translation>Compute the DPI as &quot;source resolution / physical size&quot; and apply it
Result: 1 source pixel = 1 marking dot
The DPI can still be fine-tuned afterwards</translation>
    </message>
    <message>
        <source>条高</source>
        <translation>Bar height</translation>
    </message>
    <message>
        <source>横 DPI</source>
        <translation>H DPI</translation>
    </message>
    <message>
        <source>纵 DPI</source>
        <translation>V DPI</translation>
    </message>
    <message>
        <source>长边</source>
        <translation>Long side</translation>
    </message>
    <message>
        <source>像素</source>
        <translation>Pixels</translation>
    </message>
    <message>
        <source>源尺寸</source>
        <translation>Source size</translation>
    </message>
    <message>
        <source>算得</source>
        <translation>Computed</translation>
    </message>
    <message>
        <source>多选 (%1 个对象)</source>
        <translation>Multiple (%1 objects)</translation>
    </message>
    <message>
        <source>内容跟随条码（只读）</source>
        <translation>Content follows the barcode (read only)</translation>
    </message>
    <message>
        <source>条码内容</source>
        <translation>Barcode content</translation>
    </message>
    <message>
        <source>点击打开条码设置对话框</source>
        <translation>Click to open the barcode settings dialog</translation>
    </message>
    <message>
        <source>仅文字或条码对象可设置</source>
        <translation>Only for text or barcode objects</translation>
    </message>
    <message>
        <source>打标点水平方向密度（DPI）
当前对应点距：%1 mm</source>
        <translation>Horizontal dot density (DPI)
Current dot pitch: %1 mm</translation>
    </message>
    <message>
        <source>打标点垂直方向密度（DPI）
当前对应点距：%1 mm</source>
        <translation>Vertical dot density (DPI)
Current dot pitch: %1 mm</translation>
    </message>
    <message>
        <source>先加工轮廓</source>
        <translation>Outline first</translation>
    </message>
    <message>
        <source>勾选：先打外框，再打位图内容
不勾（默认）：先打位图内容，再打外框
（仅在轮廓次数 &gt; 0 时有效）</source>
        <translation>Checked: mark the outline first, then the bitmap
Unchecked (default): bitmap first, then the outline
(only when outline passes &gt; 0)</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>%1 个对象（%2 已启用）</source>
        <translation>%1 objects (%2 enabled)</translation>
    </message>
    <message>
        <source>跟随条码</source>
        <translation>Follows barcode</translation>
    </message>
    <message>
        <source>不适用</source>
        <translation>N/A</translation>
    </message>
    <message>
        <source>未启用</source>
        <translation>Not enabled</translation>
    </message>
    <message>
        <source>%1 → %2</source>
        <translation>%1 → %2</translation>
    </message>
    <message>
        <source>相邻两条绕线轮廓的间距</source>
        <translation>Spacing between two adjacent contour rings</translation>
    </message>
    <message>
        <source>螺旋线逐层向内的间距</source>
        <translation>Spacing of the spiral from one ring to the next inward</translation>
    </message>
    <message>
        <source>第一条轨迹相对原始轮廓的起始偏移</source>
        <translation>Start offset of the first track from the original outline</translation>
    </message>
    <message>
        <source>先选择填充类型，再启用“绕边走一次”。</source>
        <translation>Choose a hatch type first, then enable &quot;Walk edge once&quot;.</translation>
    </message>
    <message>
        <source>勾选后填充线在轮廓内居中，首尾留白相等</source>
        <translation>When checked, hatch lines are centered in the outline with equal margins</translation>
    </message>
    <message>
        <source>同心/螺旋填充由外向内收缩，天然居中</source>
        <translation>Concentric/spiral hatches shrink from outside in and are centered by nature</translation>
    </message>
    <message>
        <source>等距自适应填充暂不支持居中</source>
        <translation>Isoline adaptive hatch does not support centering yet</translation>
    </message>
    <message>
        <source>希尔伯特曲线为一笔画路径，暂不支持居中</source>
        <translation>A Hilbert curve is a single-stroke path; centering is not supported yet</translation>
    </message>
    <message>
        <source>散点填充为随机分布，对齐选项不生效</source>
        <translation>Stipple hatch is randomly distributed; alignment has no effect</translation>
    </message>
</context>
<context>
    <name>GreyCurveWidget</name>
    <message>
        <source>灰度 (0=黑 → 255=白)</source>
        <translation>Grey (0=black → 255=white)</translation>
    </message>
    <message>
        <source>灰度功率值 rev_u8</source>
        <translation>Grey power value rev_u8</translation>
    </message>
</context>
<context>
    <name>ImageEditDialog</name>
    <message>
        <source>编辑图片</source>
        <translation>Edit Image</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>选择图片...</source>
        <translation>Choose Image...</translation>
    </message>
    <message>
        <source>反色</source>
        <translation>Invert</translation>
    </message>
    <message>
        <source>对当前图片像素进行反色（可逆，不丢失原图）</source>
        <translation>Invert the pixels of the current image (reversible, the original is kept)</translation>
    </message>
    <message>
        <source>选择图片</source>
        <translation>Choose Image</translation>
    </message>
    <message>
        <source>图片文件 (*.png *.jpg *.jpeg *.bmp)</source>
        <translation>Image files (*.png *.jpg *.jpeg *.bmp)</translation>
    </message>
    <message>
        <source>加载失败</source>
        <translation>Load Failed</translation>
    </message>
    <message>
        <source>无法加载图片：
%1</source>
        <translation>Cannot load the image:
%1</translation>
    </message>
    <message>
        <source>（无图片）</source>
        <translation>(no image)</translation>
    </message>
    <message>
        <source>源图：%1 × %2 px</source>
        <translation>Source: %1 × %2 px</translation>
    </message>
    <message>
        <source>（新图，确定后应用）</source>
        <translation>(new image, applied on OK)</translation>
    </message>
</context>
<context>
    <name>ImportProgressWaiter</name>
    <message>
        <source>正在读取文件…</source>
        <translation>Reading the file…</translation>
    </message>
    <message>
        <source>正在转换图形…</source>
        <translation>Converting the drawing…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>IoEditDialog</name>
    <message>
        <source>编辑等待输入口</source>
        <translation>Edit Wait-for-Input</translation>
    </message>
    <message>
        <source>编辑输出口</source>
        <translation>Edit Output</translation>
    </message>
    <message>
        <source>IO 参数</source>
        <translation>I/O Parameters</translation>
    </message>
    <message>
        <source>等待输入口</source>
        <translation>Wait for input</translation>
    </message>
    <message>
        <source>输出口</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>高电平</source>
        <translation>High</translation>
    </message>
    <message>
        <source>低电平</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>类型：</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>口号：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>电平：</source>
        <translation>Level:</translation>
    </message>
    <message>
        <source>PWM：</source>
        <translation>PWM:</translation>
    </message>
    <message>
        <source>可选范围 0–%1</source>
        <translation>Range 0–%1</translation>
    </message>
</context>
<context>
    <name>IoSettingsDialog</name>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>低电平（按下读到 0）</source>
        <translation>Low level (reads 0 when pressed)</translation>
    </message>
    <message>
        <source>高电平（按下读到 1）</source>
        <translation>High level (reads 1 when pressed)</translation>
    </message>
    <message>
        <source>低电平触发：非触发读到 1，按下读到 0（常见，按钮接 GND）
高电平触发：非触发读到 0，按下读到 1（按钮接 VCC）</source>
        <translation>Low-level trigger: reads 1 when idle, 0 when pressed (common, button to GND)
High-level trigger: reads 0 when idle, 1 when pressed (button to VCC)</translation>
    </message>
    <message>
        <source>按钮按下后需持续稳定 N 毫秒才触发
范围 %1 ~ %2 ms</source>
        <translation>The button must stay stable for N ms after pressing before it triggers
Range %1 – %2 ms</translation>
    </message>
    <message>
        <source>⚠ 控制器未初始化</source>
        <translation>⚠ Controller not initialized</translation>
    </message>
    <message>
        <source>IO 口设置</source>
        <translation>I/O Port Settings</translation>
    </message>
    <message>
        <source>输入口 I0~I23（读回）</source>
        <translation>Inputs I0–I23 (read back)</translation>
    </message>
    <message>
        <source>打标触发输入设置</source>
        <translation>Marking Trigger Inputs</translation>
    </message>
    <message>
        <source>输出回读 O0~O15</source>
        <translation>Output read-back O0–O15</translation>
    </message>
    <message>
        <source>激光器输出口（激光器 → 控制器信号）</source>
        <translation>Laser outputs (laser → controller signals)</translation>
    </message>
    <message>
        <source>激光器输出口 bit %1
来源：StaPack.laser_input.laser_inport_u8
极性：原始值（1=高电平绿，0=低电平灰）</source>
        <translation>Laser output bit %1
Source: StaPack.laser_input.laser_inport_u8
Polarity: raw value (1 = high, green; 0 = low, grey)</translation>
    </message>
    <message>
        <source>※ 该值来自激光器自身输出，未经极性转换（1=高，0=低）。</source>
        <translation>※ This value comes from the laser&apos;s own output, without polarity conversion (1 = high, 0 = low).</translation>
    </message>
    <message>
        <source>输出设置（勾选后立即下发）</source>
        <translation>Outputs (sent as soon as checked)</translation>
    </message>
    <message>
        <source>O%1 输出开关（勾选立即下发）</source>
        <translation>O%1 output switch (sent as soon as checked)</translation>
    </message>
    <message>
        <source>PWM 占空比（仅 O14 / O15，松开鼠标时下发）</source>
        <translation>PWM duty cycle (O14 / O15 only, sent when the mouse is released)</translation>
    </message>
    <message>
        <source>O14 占空比（0~100%），松开鼠标时下发</source>
        <translation>O14 duty cycle (0–100%), sent when the mouse is released</translation>
    </message>
    <message>
        <source>O15 占空比（0~100%），松开鼠标时下发</source>
        <translation>O15 duty cycle (0–100%), sent when the mouse is released</translation>
    </message>
    <message>
        <source>※ 拖动滑块时实时显示数值，松开鼠标时下发命令。
   仅当对应输出口已勾选时才下发。</source>
        <translation>※ The value shows while dragging the slider; the command is sent when the mouse is released.
   Only sent when the output is checked.</translation>
    </message>
    <message>
        <source>功能</source>
        <translation>Function</translation>
    </message>
    <message>
        <source>输入口</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>触发极性</source>
        <translation>Trigger polarity</translation>
    </message>
    <message>
        <source>去抖</source>
        <translation>Debounce</translation>
    </message>
    <message>
        <source>开始打标:</source>
        <translation>Start marking:</translation>
    </message>
    <message>
        <source>中止打标:</source>
        <translation>Abort marking:</translation>
    </message>
    <message>
        <source>飞行打标触发口（备用功能，当前版本不生效）</source>
        <translation>Mark-on-the-fly trigger input (reserved, no effect in this version)</translation>
    </message>
    <message>
        <source>（不适用）</source>
        <translation>(n/a)</translation>
    </message>
    <message>
        <source>飞行打标:</source>
        <translation>Mark on the fly:</translation>
    </message>
    <message>
        <source>※ &quot;无&quot;表示不启用该触发方式。</source>
        <translation>※ &quot;None&quot; turns the trigger off.</translation>
    </message>
    <message>
        <source>※ 三个触发口不能相同（可为无）。</source>
        <translation>※ The three trigger inputs must differ (or be None).</translation>
    </message>
    <message>
        <source>※ 低电平触发：非触发读到 1，按下读到 0（常开按钮接 GND）。</source>
        <translation>※ Low-level trigger: reads 1 when idle, 0 when pressed (normally-open button to GND).</translation>
    </message>
    <message>
        <source>※ 高电平触发：非触发读到 0，按下读到 1（按钮接 VCC）。</source>
        <translation>※ High-level trigger: reads 0 when idle, 1 when pressed (button to VCC).</translation>
    </message>
    <message>
        <source>※ 飞行打标为备用功能，当前版本不生效。</source>
        <translation>※ Mark on the fly is reserved and has no effect in this version.</translation>
    </message>
    <message>
        <source>⚠ 未连接，无法设置 O%1</source>
        <translation>⚠ Not connected: cannot set O%1</translation>
    </message>
    <message>
        <source>⚠ 下发 O%1 失败</source>
        <translation>⚠ Sending O%1 failed</translation>
    </message>
    <message>
        <source>IO 状态：输入=0x%1  输出=0x%2</source>
        <translation>IO state: input=0x%1  output=0x%2</translation>
    </message>
    <message>
        <source>✅ 已连接，等待 IO 状态刷新 ...</source>
        <translation>✅ Connected, waiting for the I/O state ...</translation>
    </message>
    <message>
        <source>⚠ 控制器未连接，输出设置已禁用</source>
        <translation>⚠ Controller not connected: outputs disabled</translation>
    </message>
    <message>
        <source>开始打标</source>
        <translation>Start marking</translation>
    </message>
    <message>
        <source>中止打标</source>
        <translation>Abort marking</translation>
    </message>
    <message>
        <source>飞行打标</source>
        <translation>Mark on the fly</translation>
    </message>
    <message>
        <source>触发口冲突</source>
        <translation>Trigger Input Conflict</translation>
    </message>
    <message>
        <source>%1 和 %2 不能使用同一个输入口（I%3）。
请选择不同的输入口。</source>
        <translation>%1 and %2 cannot use the same input (I%3).
Please choose different inputs.</translation>
    </message>
</context>
<context>
    <name>LaserCustomConfigDialog</name>
    <message>
        <source>自定义激光器配置</source>
        <translation>Custom Laser Configuration</translation>
    </message>
    <message>
        <source>硬件接口 (HW)</source>
        <translation>Hardware Interface (HW)</translation>
    </message>
    <message>
        <source>自动锁存数字功率 (auto_latche)</source>
        <translation>Auto-latch digital power (auto_latche)</translation>
    </message>
    <message>
        <source>DA 通道 A 使能 (da_a_ena)</source>
        <translation>DA channel A enable (da_a_ena)</translation>
    </message>
    <message>
        <source>DA 通道 B 使能 (da_b_ena)</source>
        <translation>DA channel B enable (da_b_ena)</translation>
    </message>
    <message>
        <source>TYPED 接口 (type_d1_ena)</source>
        <translation>TYPED interface (type_d1_ena)</translation>
    </message>
    <message>
        <source>TYPEE 接口 (type_e1_ena)</source>
        <translation>TYPEE interface (type_e1_ena)</translation>
    </message>
    <message>
        <source>回环测试 (com_loop_back)</source>
        <translation>Loop-back test (com_loop_back)</translation>
    </message>
    <message>
        <source>仅用于硬件自测，正式打标必须关闭</source>
        <translation>Hardware self-test only; must be off for real marking</translation>
    </message>
    <message>
        <source>低有效 (0)</source>
        <translation>Active low (0)</translation>
    </message>
    <message>
        <source>高有效 (1)</source>
        <translation>Active high (1)</translation>
    </message>
    <message>
        <source>Q 频极性：</source>
        <translation>Q-frequency polarity:</translation>
    </message>
    <message>
        <source>开关光与预燃</source>
        <translation>Laser Switching and Pre-fire</translation>
    </message>
    <message>
        <source>通过 Q/PRR 开关光 (laser_sw_by_q_prr)</source>
        <translation>Switch laser by Q/PRR (laser_sw_by_q_prr)</translation>
    </message>
    <message>
        <source>通过 EM_PA 开关光 (laser_sw_by_em_pa)</source>
        <translation>Switch laser by EM_PA (laser_sw_by_em_pa)</translation>
    </message>
    <message>
        <source>预燃准备时间：</source>
        <translation>Pre-fire time:</translation>
    </message>
    <message>
        <source>配置结果（只读，控制器自动推导）</source>
        <translation>Resulting configuration (read-only, derived by the controller)</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>Restore Defaults</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>注意</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>回环仅用于硬件自测，正式打标请务必关闭。</source>
        <translation>Loop-back is for hardware self-test only; turn it off for real marking.</translation>
    </message>
    <message>
        <source>⚠ 至少选择一种开关光方式</source>
        <translation>⚠ Choose at least one way to switch the laser</translation>
    </message>
    <message>
        <source>⚠ 至少使能一路 DA 通道</source>
        <translation>⚠ Enable at least one DA channel</translation>
    </message>
</context>
<context>
    <name>LaserSettingsDialog</name>
    <message>
        <source>无激光器 (None)</source>
        <translation>No laser (None)</translation>
    </message>
    <message>
        <source>未连接激光器</source>
        <translation>No laser connected</translation>
    </message>
    <message>
        <source>DPSS 固体激光器</source>
        <translation>DPSS solid-state laser</translation>
    </message>
    <message>
        <source>Diode Pumped Solid State，1064nm / 532nm / 355nm</source>
        <translation>Diode Pumped Solid State, 1064nm / 532nm / 355nm</translation>
    </message>
    <message>
        <source>CO2 激光器</source>
        <translation>CO2 laser</translation>
    </message>
    <message>
        <source>10.6um，非金属打标</source>
        <translation>10.6um, non-metal marking</translation>
    </message>
    <message>
        <source>IPG 准连续脉冲 TD (IPG QP TD)</source>
        <translation>IPG quasi-CW pulsed TD (IPG QP TD)</translation>
    </message>
    <message>
        <source>IPG 准连续（QCW）脉冲，TD 型</source>
        <translation>IPG quasi-CW (QCW) pulsed, TD type</translation>
    </message>
    <message>
        <source>IPG 准连续脉冲 TE (IPG QP TE)</source>
        <translation>IPG quasi-CW pulsed TE (IPG QP TE)</translation>
    </message>
    <message>
        <source>IPG 准连续（QCW）脉冲，TE 型</source>
        <translation>IPG quasi-CW (QCW) pulsed, TE type</translation>
    </message>
    <message>
        <source>IPG 连续脉冲 TD (IPG MP TD)</source>
        <translation>IPG CW pulsed TD (IPG MP TD)</translation>
    </message>
    <message>
        <source>IPG 连续（CW）调制脉冲，TD 型</source>
        <translation>IPG CW modulated pulse, TD type</translation>
    </message>
    <message>
        <source>IPG 连续脉冲 TE (IPG MP TE)</source>
        <translation>IPG CW pulsed TE (IPG MP TE)</translation>
    </message>
    <message>
        <source>IPG 连续（CW）调制脉冲，TE 型</source>
        <translation>IPG CW modulated pulse, TE type</translation>
    </message>
    <message>
        <source>SPI 连续激光器 (SPI M)</source>
        <translation>SPI CW laser (SPI M)</translation>
    </message>
    <message>
        <source>SPI 连续（CW）激光器</source>
        <translation>SPI continuous-wave (CW) laser</translation>
    </message>
    <message>
        <source>NUV 连续脉冲 BM TD (NUV M/P BM TD)</source>
        <translation>NUV CW/pulsed BM TD (NUV M/P BM TD)</translation>
    </message>
    <message>
        <source>NUV 连续/脉冲，BM 型，TD</source>
        <translation>NUV CW/pulsed, BM type, TD</translation>
    </message>
    <message>
        <source>UV 紫外激光器 (UV)</source>
        <translation>UV laser (UV)</translation>
    </message>
    <message>
        <source>355nm，紫外 / 精细打标</source>
        <translation>355nm, ultraviolet / fine marking</translation>
    </message>
    <message>
        <source>自定义激光器 (User Type)</source>
        <translation>Custom laser (User Type)</translation>
    </message>
    <message>
        <source>手动配置激光器接口时序 / DA 通道 / 开关光信号（点击 [配置...] 编辑）</source>
        <translation>Configure the laser interface timing / DA channels / laser on-off signals by hand (click [Configure...] to edit)</translation>
    </message>
    <message>
        <source>灰度曲线文件 (*.gry)</source>
        <translation>Grey curve files (*.gry)</translation>
    </message>
    <message>
        <source>激光器设置</source>
        <translation>Laser Settings</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>保存并下发激光器类型</source>
        <translation>Save the laser type and send it to the controller</translation>
    </message>
    <message>
        <source>配置...</source>
        <translation>Configure...</translation>
    </message>
    <message>
        <source>编辑自定义激光器参数</source>
        <translation>Edit the custom laser parameters</translation>
    </message>
    <message>
        <source>激光器类型：</source>
        <translation>Laser type:</translation>
    </message>
    <message>
        <source>控制器回读：</source>
        <translation>Controller read-back:</translation>
    </message>
    <message>
        <source>位图灰度曲线（拖动控制点，松手自动生效）</source>
        <translation>Bitmap grey curve (drag the control points; applied on release)</translation>
    </message>
    <message>
        <source>控制点:</source>
        <translation>Control points:</translation>
    </message>
    <message>
        <source>复位</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>恢复默认线性映射，立即生效</source>
        <translation>Restore the default linear mapping, applied at once</translation>
    </message>
    <message>
        <source>加载...</source>
        <translation>Load...</translation>
    </message>
    <message>
        <source>从 .gry 加载，立即生效</source>
        <translation>Load from a .gry file, applied at once</translation>
    </message>
    <message>
        <source>保存...</source>
        <translation>Save...</translation>
    </message>
    <message>
        <source>保存到 .gry 文件（不影响生效曲线）</source>
        <translation>Save to a .gry file (the active curve is unchanged)</translation>
    </message>
    <message>
        <source>当前文件：未指定</source>
        <translation>Current file: none</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>关闭对话框</source>
        <translation>Close the dialog</translation>
    </message>
    <message>
        <source>⚠ 控制器未初始化，无法修改</source>
        <translation>⚠ Controller not initialized: cannot change</translation>
    </message>
    <message>
        <source>未知 (%1)</source>
        <translation>Unknown (%1)</translation>
    </message>
    <message>
        <source>auto_latche=%1  da_a=%2  da_b=%3  D1=%4  E1=%5
Q/PRR=%6  EM_PA=%7  Q极性=%8  预燃=%9µs</source>
        <translation>auto_latche=%1  da_a=%2  da_b=%3  D1=%4  E1=%5
Q/PRR=%6  EM_PA=%7  Q polarity=%8  prefire=%9µs</translation>
    </message>
    <message>
        <source>当前选择：%1

%2</source>
        <translation>Current choice: %1

%2</translation>
    </message>
    <message>
        <source>控制器未连接，无法修改</source>
        <translation>Controller not connected: cannot change</translation>
    </message>
    <message>
        <source>⚠ 控制器未连接，无法修改激光器设置。
    请先连接控制卡后再修改。</source>
        <translation>⚠ Controller not connected: the laser settings cannot be changed.
    Connect the card first.</translation>
    </message>
    <message>
        <source>—  （未连接）</source>
        <translation>—  (not connected)</translation>
    </message>
    <message>
        <source>等待数据 ...</source>
        <translation>Waiting for data ...</translation>
    </message>
    <message>
        <source>自定义激光器  (值=%1)</source>
        <translation>Custom laser  (value=%1)</translation>
    </message>
    <message>
        <source>%1  (值=%2)</source>
        <translation>%1  (value=%2)</translation>
    </message>
    <message>
        <source>⚠ 打标进行中，暂不能下发激光器设置。</source>
        <translation>⚠ Marking in progress: the laser settings cannot be sent now.</translation>
    </message>
    <message>
        <source>⚠ 下发失败：控制器未接受命令。</source>
        <translation>⚠ Sending failed: the controller did not accept the command.</translation>
    </message>
    <message>
        <source>✅ 已下发自定义激光器配置（type=%1），请观察上方回读确认。</source>
        <translation>✅ Custom laser configuration sent (type=%1); check the read-back above.</translation>
    </message>
    <message>
        <source>✅ 已下发激光器类型 %1，请观察上方回读确认。</source>
        <translation>✅ Laser type %1 sent; check the read-back above.</translation>
    </message>
    <message>
        <source>已更新自定义配置，点击 [设置] 下发到控制器。</source>
        <translation>Custom configuration updated; click [Set] to send it to the controller.</translation>
    </message>
    <message>
        <source>加载灰度曲线</source>
        <translation>Load Grey Curve</translation>
    </message>
    <message>
        <source>加载失败</source>
        <translation>Load Failed</translation>
    </message>
    <message>
        <source>文件内容无效或无有效控制点。</source>
        <translation>The file is invalid or has no valid control points.</translation>
    </message>
    <message>
        <source>保存灰度曲线</source>
        <translation>Save Grey Curve</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Save Failed</translation>
    </message>
    <message>
        <source>无法写入文件。</source>
        <translation>Cannot write the file.</translation>
    </message>
    <message>
        <source>✅ 已另存为 %1</source>
        <translation>✅ Saved as %1</translation>
    </message>
    <message>
        <source>当前文件：%1</source>
        <translation>Current file: %1</translation>
    </message>
</context>
<context>
    <name>LayerPanel</name>
    <message>
        <source>功率：</source>
        <translation>Power:</translation>
    </message>
    <message>
        <source>维持功率：</source>
        <translation>Standby power:</translation>
    </message>
    <message>
        <source>维持功率：MOPA激光器在打标脉冲之间的低功率电平
MO、PA高电平下生效
</source>
        <translation>Standby power: the low power level of a MOPA laser between marking pulses
Effective while MO and PA are high
</translation>
    </message>
    <message>
        <source>频率：</source>
        <translation>Frequency:</translation>
    </message>
    <message>
        <source>释放时间：</source>
        <translation>Release time:</translation>
    </message>
    <message>
        <source>激光器 Q 开关释放时间
低于1us可能触发不稳定
</source>
        <translation>Q-switch release time of the laser
Below 1 µs may be unstable
</translation>
    </message>
    <message>
        <source>脉宽：</source>
        <translation>Pulse width:</translation>
    </message>
    <message>
        <source>激光器脉宽
单位：纳秒（ns）
0 = 使用控制器默认脉宽
典型值：50 ~ 500 ns</source>
        <translation>Laser pulse width
Unit: nanoseconds (ns)
0 = the controller&apos;s default pulse width
Typical: 50 – 500 ns</translation>
    </message>
    <message>
        <source>速度：</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>空程速度：</source>
        <translation>Jump speed:</translation>
    </message>
    <message>
        <source>抬笔空跳移动时的速度</source>
        <translation>Speed of pen-up jumps</translation>
    </message>
    <message>
        <source>Z轴高：</source>
        <translation>Z height:</translation>
    </message>
    <message>
        <source>本层 Z 轴高度
  与振镜 XY 独立，控制电机轴升降
  单位：mm
  默认 0</source>
        <translation>Z-axis height of this layer
  Independent of the galvo XY; drives the motor axis up or down
  Unit: mm
  Default 0</translation>
    </message>
    <message>
        <source>拐弯延时：</source>
        <translation>Corner delay:</translation>
    </message>
    <message>
        <source>连续打标段在拐角处的停顿时间（激光保持开）
目的：防止拐角过冲</source>
        <translation>Pause at corners of continuous mark segments (laser stays on)
Purpose: prevent corner overshoot</translation>
    </message>
    <message>
        <source>空程延时：</source>
        <translation>Jump delay:</translation>
    </message>
    <message>
        <source>空跳到达落笔点后的等待时间（不开光）
目的：等振镜稳定</source>
        <translation>Wait after a jump reaches the start point (laser off)
Purpose: let the galvo settle</translation>
    </message>
    <message>
        <source>开光延时：</source>
        <translation>Laser-on delay:</translation>
    </message>
    <message>
        <source>空程延时之后、开始打标前的等待时间（开光）
目的：等激光功率稳定</source>
        <translation>Wait after the jump delay, before marking starts (laser on)
Purpose: let the laser power settle</translation>
    </message>
    <message>
        <source>关光延时：</source>
        <translation>Laser-off delay:</translation>
    </message>
    <message>
        <source>打标段末尾、抬笔前的等待时间（开光）
目的：尾段补光</source>
        <translation>Wait at the end of a mark segment, before pen-up (laser on)
Purpose: complete the segment end</translation>
    </message>
    <message>
        <source>层参数</source>
        <translation>Layer Parameters</translation>
    </message>
    <message>
        <source>层参数文件</source>
        <translation>Layer parameter file</translation>
    </message>
    <message>
        <source>选择 nuvlayer 目录下的层参数文件
切换后立即覆盖当前所有层的参数</source>
        <translation>Choose a layer parameter file in the nuvlayer folder
Switching overwrites the parameters of every layer at once</translation>
    </message>
    <message>
        <source>保存...</source>
        <translation>Save...</translation>
    </message>
    <message>
        <source>将当前所有层参数保存为 .sly 文件</source>
        <translation>Save all layer parameters to a .sly file</translation>
    </message>
    <message>
        <source>当前层</source>
        <translation>Current Layer</translation>
    </message>
    <message>
        <source>层：</source>
        <translation>Layer:</translation>
    </message>
    <message>
        <source>层颜色...</source>
        <translation>Layer Color...</translation>
    </message>
    <message>
        <source>单击：切换到层 %1
双击：将选中对象移到层 %1</source>
        <translation>Click: switch to layer %1
Double-click: move the selected objects to layer %1</translation>
    </message>
    <message>
        <source>快捷：</source>
        <translation>Quick:</translation>
    </message>
    <message>
        <source>激光参数</source>
        <translation>Laser Parameters</translation>
    </message>
    <message>
        <source>不打</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>当前层的打标次数
0 = 本层不打，N = 循环 N 次</source>
        <translation>Passes of the current layer
0 = layer not marked, N = repeat N times</translation>
    </message>
    <message>
        <source>次数：</source>
        <translation>Passes:</translation>
    </message>
    <message>
        <source>取0层参数</source>
        <translation>Use layer 0</translation>
    </message>
    <message>
        <source>勾选后本层打标时使用 0 层的全部加工参数
（功率、速度、频率、填充、延时等）
层颜色不受影响</source>
        <translation>When checked, this layer marks with all of layer 0&apos;s parameters
(power, speed, frequency, fill, delays…)
The layer color is not affected</translation>
    </message>
    <message>
        <source>简便模式</source>
        <translation>Simple mode</translation>
    </message>
    <message>
        <source>勾选后本层使用简便模式：
  拐弯延时 / 空程延时 / 开光延时 / 关光延时 全部禁用
  打标时不再插入加减速辅助段</source>
        <translation>When checked, this layer uses simple mode:
  corner / jump / laser-on / laser-off delays are all disabled
  no acceleration run-in segments are inserted while marking</translation>
    </message>
    <message>
        <source>简便模式：</source>
        <translation>Simple mode:</translation>
    </message>
    <message>
        <source>任务参数</source>
        <translation>Job Parameters</translation>
    </message>
    <message>
        <source>结束延时（μs）：整个标刻任务完成后，等待激光器彻底关闭的时间。
作用于整个文件（每个打标任务结束后），不是每层参数。
0 = 不下发。</source>
        <translation>End delay (µs): time to wait for the laser to switch off fully after the whole job.
Applies to the whole file (after each marking job), not per layer.
0 = not sent.</translation>
    </message>
    <message>
        <source>结束延时：</source>
        <translation>End delay:</translation>
    </message>
    <message>
        <source>层 %1</source>
        <translation>Layer %1</translation>
    </message>
    <message>
        <source>本层已勾选&quot;取 0 层参数&quot;，
简便模式由 0 层的设置决定（本层设置不生效）</source>
        <translation>This layer uses &quot;Use layer 0&quot;;
simple mode follows layer 0&apos;s setting (this layer&apos;s setting has no effect)</translation>
    </message>
    <message>
        <source>本层 Z 轴高度（与振镜 XY 独立，控制电机轴升降）
★ 不受&quot;取 0 层参数&quot;影响，始终使用本层设置
单位：mm</source>
        <translation>Z-axis height of this layer (independent of the galvo XY; drives the motor axis up or down)
★ Not affected by &quot;Use layer 0&quot;; always this layer&apos;s setting
Unit: mm</translation>
    </message>
    <message>
        <source>勾选后本层使用简便模式：
  · 拐弯延时 / 空程延时 / 开光延时 / 关光延时 全部禁用
  · 打标时不再插入加减速辅助段</source>
        <translation>When checked, this layer uses simple mode:
  · corner / jump / laser-on / laser-off delays are all disabled
  · no acceleration run-in segments are inserted while marking</translation>
    </message>
    <message>
        <source>本层 Z 轴高度
  · 与振镜 XY 独立，控制电机轴升降
  · 单位：mm
  · 默认 0</source>
        <translation>Z-axis height of this layer
  · Independent of the galvo XY; drives the motor axis up or down
  · Unit: mm
  · Default 0</translation>
    </message>
    <message>
        <source>⚠ 释放时间不能为 0
建议 ≥ 1 μs，否则激光切换 Q 开关时可能不稳定。</source>
        <translation>⚠ The release time cannot be 0
≥ 1 µs is advised; otherwise the laser&apos;s Q-switch may be unstable.</translation>
    </message>
    <message>
        <source>⚠ 释放时间 %1 μs ≥ 频率周期 %2 μs（频率 %3 kHz）
释放时间必须小于频率周期，否则激光无法正常出光。</source>
        <translation>⚠ Release time %1 µs ≥ period %2 µs (frequency %3 kHz)
The release time must be shorter than the period, or the laser cannot emit properly.</translation>
    </message>
    <message>
        <source>激光器 Q 开关释放时间
对应下位机 Q_releas 字段
约束：0 &lt; 释放时间 &lt; 频率周期</source>
        <translation>Q-switch release time of the laser
The card&apos;s Q_releas field
Rule: 0 &lt; release time &lt; period</translation>
    </message>
    <message>
        <source>当前层 %1</source>
        <translation>Current layer %1</translation>
    </message>
    <message>
        <source>切换到层 %1</source>
        <translation>Switch to layer %1</translation>
    </message>
    <message>
        <source>选择层颜色</source>
        <translation>Choose Layer Color</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>Restore Default</translation>
    </message>
    <message>
        <source>恢复为层 %1 的系统默认颜色</source>
        <translation>Restore layer %1&apos;s default color</translation>
    </message>
    <message>
        <source>复制层 %1 参数</source>
        <translation>Copy Layer %1 Parameters</translation>
    </message>
    <message>
        <source>复制层 %1 的加工参数（不含层颜色）</source>
        <translation>Copy layer %1&apos;s marking parameters (not its color)</translation>
    </message>
    <message>
        <source>粘贴层参数到层 %1</source>
        <translation>Paste Parameters to Layer %1</translation>
    </message>
    <message>
        <source>粘贴后保留层 %1 当前的颜色
粘贴后可用 Ctrl+Z 撤销</source>
        <translation>Layer %1 keeps its current color
Ctrl+Z undoes the paste</translation>
    </message>
    <message>
        <source>已复制层 %1 的加工参数（不含颜色）</source>
        <translation>Copied layer %1&apos;s marking parameters (color excluded)</translation>
    </message>
    <message>
        <source>已粘贴参数到层 %1（颜色保留，Ctrl+Z 撤销）</source>
        <translation>Pasted the parameters to layer %1 (color kept; Ctrl+Z undoes)</translation>
    </message>
    <message>
        <source>＋ 新文件...</source>
        <translation>+ New File...</translation>
    </message>
    <message>
        <source>加载层参数失败</source>
        <translation>Loading Layer Parameters Failed</translation>
    </message>
    <message>
        <source>加载 %1 失败：
%2</source>
        <translation>Loading %1 failed:
%2</translation>
    </message>
    <message>
        <source>保存层参数</source>
        <translation>Save Layer Parameters</translation>
    </message>
    <message>
        <source>文件名（无需扩展名）：</source>
        <translation>File name (no suffix needed):</translation>
    </message>
    <message>
        <source>文件名不能包含 &quot;/&quot; 或 &quot;\&quot;：%1</source>
        <translation>The file name cannot contain &quot;/&quot; or &quot;\&quot;: %1</translation>
    </message>
    <message>
        <source>覆盖确认</source>
        <translation>Confirm Overwrite</translation>
    </message>
    <message>
        <source>文件 %1 已存在，是否覆盖？</source>
        <translation>%1 already exists. Overwrite it?</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Save Failed</translation>
    </message>
    <message>
        <source>保存 %1 失败：
%2</source>
        <translation>Saving %1 failed:
%2</translation>
    </message>
    <message>
        <source>已保存层参数：%1</source>
        <translation>Layer parameters saved: %1</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>MainWindow</source>
        <translation>MainWindow</translation>
    </message>
    <message>
        <source>坐标: —</source>
        <translation>Coords: —</translation>
    </message>
    <message>
        <source>缩放: 100%</source>
        <translation>Zoom: 100%</translation>
    </message>
    <message>
        <source>🔓 未锁定</source>
        <translation>🔓 Unlocked</translation>
    </message>
    <message>
        <source>文档编辑锁状态</source>
        <translation>Document edit lock state</translation>
    </message>
    <message>
        <source>● 控制器：未连接</source>
        <translation>● Controller: not connected</translation>
    </message>
    <message>
        <source>控制器链路状态</source>
        <translation>Controller link state</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>连接/断开打标控制卡</source>
        <translation>Connect/disconnect the marking card</translation>
    </message>
    <message>
        <source>· —</source>
        <translation>· —</translation>
    </message>
    <message>
        <source>控制器操作状态</source>
        <translation>Controller operation state</translation>
    </message>
    <message>
        <source>GAL (—, —)</source>
        <translation>GAL (—, —)</translation>
    </message>
    <message>
        <source>振镜当前位置（DA 值）</source>
        <translation>Current galvo position (DA values)</translation>
    </message>
    <message>
        <source>坐标: %1, %2</source>
        <translation>Coords: %1, %2</translation>
    </message>
    <message>
        <source>缩放: %1%</source>
        <translation>Zoom: %1%</translation>
    </message>
    <message>
        <source>文档可编辑</source>
        <translation>Document editable</translation>
    </message>
    <message>
        <source>🔒 已锁定</source>
        <translation>🔒 Locked</translation>
    </message>
    <message>
        <source>文档已锁定，所有编辑被拒绝</source>
        <translation>Document locked, every edit is refused</translation>
    </message>
    <message>
        <source>未命名</source>
        <translation>Untitled</translation>
    </message>
    <message>
        <source>Orvane-TARVEX V%1 - %2%3</source>
        <translation>Orvane-TARVEX V%1 - %2%3</translation>
    </message>
    <message>
        <source>连接到打标控制卡</source>
        <translation>Connect to the marking card</translation>
    </message>
    <message>
        <source>连接中</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>正在连接...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>断开控制卡连接</source>
        <translation>Disconnect the card</translation>
    </message>
    <message>
        <source>重连</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>重新连接控制卡</source>
        <translation>Reconnect the card</translation>
    </message>
    <message>
        <source>重新连接控制卡 %1:%2 ...</source>
        <translation>Reconnecting to card %1:%2 ...</translation>
    </message>
    <message>
        <source>⚠ 未配置控制卡 IP，请先在设置 → 网络连接 中配置</source>
        <translation>⚠ No card IP configured; set it in Settings → Network first</translation>
    </message>
    <message>
        <source>正在连接控制卡 %1:%2 ...</source>
        <translation>Connecting to card %1:%2 ...</translation>
    </message>
    <message>
        <source>控制卡未连接</source>
        <translation>Card not connected</translation>
    </message>
    <message>
        <source>● 控制器：连接中...</source>
        <translation>● Controller: connecting...</translation>
    </message>
    <message>
        <source>正在连接控制卡</source>
        <translation>Connecting to the card</translation>
    </message>
    <message>
        <source>● 控制器：已连接</source>
        <translation>● Controller: connected</translation>
    </message>
    <message>
        <source>控制卡已连接</source>
        <translation>Card connected</translation>
    </message>
    <message>
        <source>● 控制器：错误</source>
        <translation>● Controller: error</translation>
    </message>
    <message>
        <source>控制卡错误，请检查连接</source>
        <translation>Card error, check the connection</translation>
    </message>
    <message>
        <source>⚠ 控制器已断开，文档已自动解锁</source>
        <translation>⚠ Controller disconnected, document unlocked automatically</translation>
    </message>
    <message>
        <source>连接失败（第 %1/%2 次），%3 秒后重试...</source>
        <translation>Connection failed (try %1/%2), retrying in %3 s...</translation>
    </message>
    <message>
        <source>· 空闲</source>
        <translation>· Idle</translation>
    </message>
    <message>
        <source>控制卡空闲</source>
        <translation>Card idle</translation>
    </message>
    <message>
        <source>· 打标中</source>
        <translation>· Marking</translation>
    </message>
    <message>
        <source>控制卡正在打标</source>
        <translation>Card is marking</translation>
    </message>
    <message>
        <source>· 暂停</source>
        <translation>· Paused</translation>
    </message>
    <message>
        <source>控制卡已暂停</source>
        <translation>Card paused</translation>
    </message>
    <message>
        <source>· 停止中</source>
        <translation>· Stopping</translation>
    </message>
    <message>
        <source>控制卡正在优雅停止</source>
        <translation>Card is stopping gracefully</translation>
    </message>
    <message>
        <source>🔧 控制器已连接，正在初始化 ...</source>
        <translation>🔧 Controller connected, initializing ...</translation>
    </message>
    <message>
        <source>⚠ 下发激光器配置失败</source>
        <translation>⚠ Sending the laser configuration failed</translation>
    </message>
    <message>
        <source>已按控制卡上报同步激光器类型：%1（原设置 %2）</source>
        <translation>Laser type synced to what the card reports: %1 (was %2)</translation>
    </message>
    <message>
        <source>未配置控制卡 IP，跳过自动连接</source>
        <translation>No card IP configured, auto-connect skipped</translation>
    </message>
    <message>
        <source>正在自动连接控制器 %1:%2 ... (第 %3/%4 次)</source>
        <translation>Auto-connecting to controller %1:%2 ... (try %3/%4)</translation>
    </message>
    <message>
        <source>⚠ 自动连接控制器失败（已尝试 %1 次），请检查网络设置</source>
        <translation>⚠ Auto-connect to the controller failed (%1 tries); check the network settings</translation>
    </message>
    <message>
        <source>网络设置已更新，正在重新连接 %1:%2 ...</source>
        <translation>Network settings updated, reconnecting to %1:%2 ...</translation>
    </message>
    <message>
        <source>导入字库</source>
        <translation>Import Font</translation>
    </message>
    <message>
        <source>关于 TARVEX</source>
        <translation>About TARVEX</translation>
    </message>
    <message>
        <source>复制全部</source>
        <translation>Copy all</translation>
    </message>
    <message>
        <source>无法打开内置文档：%1
请确认安装包包含 AiGuide 资源。</source>
        <translation>Cannot open the built-in document: %1
Check that the installation includes the AiGuide resources.</translation>
    </message>
    <message>
        <source>绘图指南</source>
        <translation>Drawing Guide</translation>
    </message>
    <message>
        <source>工艺调节指南</source>
        <translation>Process Tuning Guide</translation>
    </message>
    <message>
        <source>请先选中要居中的对象</source>
        <translation>Select the objects to center first</translation>
    </message>
    <message>
        <source>已居中选中对象</source>
        <translation>Selected objects centered</translation>
    </message>
    <message>
        <source>请先选中要镜像的对象</source>
        <translation>Select the objects to mirror first</translation>
    </message>
    <message>
        <source>请拾取镜像轴第一点（右键取消）</source>
        <translation>Pick the first point of the mirror axis (right click cancels)</translation>
    </message>
    <message>
        <source>请拾取镜像轴第二点（按住 Shift 可正交，右键取消）</source>
        <translation>Pick the second point of the mirror axis (hold Shift for orthogonal, right click cancels)</translation>
    </message>
    <message>
        <source>圆精度</source>
        <translation>Circle Precision</translation>
    </message>
    <message>
        <source>圆/椭圆由多少段折线组成：

0     = Qt 内置曲线（最平滑）
8     = 八边形
32    = 较粗糙
128   = 推荐值
512+  = 极精细（影响性能）</source>
        <translation>Number of polyline segments for circles/ellipses:

0     = Qt built-in curve (smoothest)
8     = octagon
32    = coarse
128   = recommended
512+  = very fine (slower)</translation>
    </message>
    <message>
        <source>圆精度已设为 %1 段（保存到 %2）</source>
        <translation>Circle precision set to %1 segments (saved to %2)</translation>
    </message>
    <message>
        <source>⚠ 打标中，圆精度修改将在下次打标时生效</source>
        <translation>⚠ Marking in progress; the new circle precision applies from the next job</translation>
    </message>
    <message>
        <source>已重建 %1 个圆/椭圆</source>
        <translation>Rebuilt %1 circles/ellipses</translation>
    </message>
    <message>
        <source>已删除节点</source>
        <translation>Node deleted</translation>
    </message>
    <message>
        <source>没有选中的图形</source>
        <translation>No shape selected</translation>
    </message>
    <message>
        <source>已删除 %1 个图形</source>
        <translation>Deleted %1 shapes</translation>
    </message>
    <message>
        <source>请先选中至少两个对象</source>
        <translation>Select at least two objects first</translation>
    </message>
    <message>
        <source>已组合 %1 个对象</source>
        <translation>Grouped %1 objects</translation>
    </message>
    <message>
        <source>请先选中一个或多个组合</source>
        <translation>Select one or more groups first</translation>
    </message>
    <message>
        <source>已打散 %1 个组合</source>
        <translation>Ungrouped %1 groups</translation>
    </message>
    <message>
        <source>请先选中要阵列的对象</source>
        <translation>Select the objects to array first</translation>
    </message>
    <message>
        <source>🖱 请在场景中点击，拾取阵列中心（右键取消）</source>
        <translation>🖱 Click in the scene to pick the array center (right click cancels)</translation>
    </message>
    <message>
        <source>阵列</source>
        <translation>Array</translation>
    </message>
    <message>
        <source>总份数超过 1000</source>
        <translation>More than 1000 copies in total</translation>
    </message>
    <message>
        <source>矩形阵列完成，共 %1 个对象</source>
        <translation>Rectangular array done, %1 objects</translation>
    </message>
    <message>
        <source>环形阵列完成，共 %1 个对象</source>
        <translation>Circular array done, %1 objects</translation>
    </message>
    <message>
        <source>请至少选中 2 个对象进行焊接</source>
        <translation>Select at least 2 objects to weld</translation>
    </message>
    <message>
        <source>图形焊接完成：%1 个对象（容差 %2 μm），Ctrl+Z 可撤销</source>
        <translation>Weld done: %1 objects (tolerance %2 μm), Ctrl+Z undoes it</translation>
    </message>
    <message>
        <source>请先选中要转换的对象</source>
        <translation>Select the objects to convert first</translation>
    </message>
    <message>
        <source>已转为可编辑图形</source>
        <translation>Converted to editable shapes</translation>
    </message>
    <message>
        <source>请先选中要提取填充的对象</source>
        <translation>Select the objects to extract the hatch from first</translation>
    </message>
    <message>
        <source>已提取填充为组合，原对象填充已关闭。按 Ctrl+Z 可撤销。</source>
        <translation>Hatch extracted as a group, hatch of the original turned off. Ctrl+Z undoes it.</translation>
    </message>
    <message>
        <source>请先选中要移动的对象</source>
        <translation>Select the objects to move first</translation>
    </message>
    <message>
        <source>已将 %1 个对象移到层 %2</source>
        <translation>Moved %1 objects to layer %2</translation>
    </message>
    <message>
        <source>网络设置已保存：本地 %1 → 控制卡 %2:%3</source>
        <translation>Network settings saved: local %1 → card %2:%3</translation>
    </message>
    <message>
        <source>网络设置</source>
        <translation>Network Settings</translation>
    </message>
    <message>
        <source>网络设置已保存。

当前控制器处于已连接状态，新的网络设置需断开后重新连接才能生效。</source>
        <translation>Network settings saved.

The controller is connected now; the new settings take effect after disconnecting and reconnecting.</translation>
    </message>
    <message>
        <source>激光器设置已保存：类型 %1</source>
        <translation>Laser settings saved: type %1</translation>
    </message>
    <message>
        <source>优化已禁用</source>
        <translation>Optimization off</translation>
    </message>
    <message>
        <source>段长=速度自动</source>
        <translation>Segment length = auto from speed</translation>
    </message>
    <message>
        <source>段长 %1 μm</source>
        <translation>Segment length %1 μm</translation>
    </message>
    <message>
        <source>%1，拐角延时阈值 %2°</source>
        <translation>%1, corner delay threshold %2°</translation>
    </message>
    <message>
        <source>加工精度已保存：%1</source>
        <translation>Path precision saved: %1</translation>
    </message>
    <message>
        <source>激光器监控串口设置</source>
        <translation>Laser Monitor Serial Port</translation>
    </message>
    <message>
        <source>通用串口设置</source>
        <translation>General Serial Port</translation>
    </message>
    <message>
        <source>激光器监控串口配置已清空</source>
        <translation>Laser monitor serial port configuration cleared</translation>
    </message>
    <message>
        <source>通用串口配置已清空</source>
        <translation>General serial port configuration cleared</translation>
    </message>
    <message>
        <source>激光器监控串口已保存：%1</source>
        <translation>Laser monitor serial port saved: %1</translation>
    </message>
    <message>
        <source>通用串口已保存：%1</source>
        <translation>General serial port saved: %1</translation>
    </message>
    <message>
        <source>&lt;p style=&apos;font-size:16px&apos;&gt;&lt;b&gt;距离：%1 mm&lt;/b&gt;&lt;/p&gt;&lt;table cellpadding=&apos;4&apos;&gt;&lt;tr&gt;&lt;td&gt;起点：&lt;/td&gt;&lt;td&gt;(%2, %3)&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td&gt;终点：&lt;/td&gt;&lt;td&gt;(%4, %5)&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td&gt;ΔX：&lt;/td&gt;&lt;td&gt;%6 mm&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td&gt;ΔY：&lt;/td&gt;&lt;td&gt;%7 mm&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;</source>
        <translation>&lt;p style=&apos;font-size:16px&apos;&gt;&lt;b&gt;Distance: %1 mm&lt;/b&gt;&lt;/p&gt;&lt;table cellpadding=&apos;4&apos;&gt;&lt;tr&gt;&lt;td&gt;Start:&lt;/td&gt;&lt;td&gt;(%2, %3)&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td&gt;End:&lt;/td&gt;&lt;td&gt;(%4, %5)&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td&gt;ΔX:&lt;/td&gt;&lt;td&gt;%6 mm&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td&gt;ΔY:&lt;/td&gt;&lt;td&gt;%7 mm&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;</translation>
    </message>
    <message>
        <source>测量结果</source>
        <translation>Measurement</translation>
    </message>
    <message>
        <source>调试面板已显示</source>
        <translation>Debug panel shown</translation>
    </message>
    <message>
        <source>调试面板已隐藏</source>
        <translation>Debug panel hidden</translation>
    </message>
    <message>
        <source>画图形</source>
        <translation>Draw shape</translation>
    </message>
    <message>
        <source>已创建图形 (id=%1)</source>
        <translation>Shape created (id=%1)</translation>
    </message>
    <message>
        <source>画多段线</source>
        <translation>Draw polyline</translation>
    </message>
    <message>
        <source>已创建多段线（%1 个顶点，id=%2）</source>
        <translation>Polyline created (%1 vertices, id=%2)</translation>
    </message>
    <message>
        <source>画多边形</source>
        <translation>Draw polygon</translation>
    </message>
    <message>
        <source>已创建 %1 边形（%2 × %3 mm，id=%4）</source>
        <translation>%1-gon created (%2 × %3 mm, id=%4)</translation>
    </message>
    <message>
        <source>画闭合贝塞尔</source>
        <translation>Draw closed Bézier</translation>
    </message>
    <message>
        <source>画贝塞尔曲线</source>
        <translation>Draw Bézier curve</translation>
    </message>
    <message>
        <source>已创建贝塞尔曲线（%1 锚点%2，id=%3）</source>
        <translation>Bézier curve created (%1 anchors%2, id=%3)</translation>
    </message>
    <message>
        <source>，闭合</source>
        <translation>, closed</translation>
    </message>
    <message>
        <source>放文字</source>
        <translation>Place text</translation>
    </message>
    <message>
        <source>已创建文字 (id=%1)</source>
        <translation>Text created (id=%1)</translation>
    </message>
    <message>
        <source>绘制条码</source>
        <translation>Draw barcode</translation>
    </message>
    <message>
        <source>已创建条码 (id=%1)</source>
        <translation>Barcode created (id=%1)</translation>
    </message>
    <message>
        <source>插入 IO 输出口</source>
        <translation>Insert IO output</translation>
    </message>
    <message>
        <source>已插入 IO 输出口</source>
        <translation>IO output inserted</translation>
    </message>
    <message>
        <source>插入 IO 输出口失败（文档已锁定或正在打标）</source>
        <translation>Inserting the IO output failed (document locked or marking)</translation>
    </message>
    <message>
        <source>插入等待输入口</source>
        <translation>Insert wait input</translation>
    </message>
    <message>
        <source>已插入等待输入口</source>
        <translation>Wait input inserted</translation>
    </message>
    <message>
        <source>插入等待输入口失败（文档已锁定或正在打标）</source>
        <translation>Inserting the wait input failed (document locked or marking)</translation>
    </message>
    <message>
        <source>插入延时对象</source>
        <translation>Insert delay</translation>
    </message>
    <message>
        <source>已插入延时对象</source>
        <translation>Delay inserted</translation>
    </message>
    <message>
        <source>插入延时对象失败（文档已锁定或正在打标）</source>
        <translation>Inserting the delay failed (document locked or marking)</translation>
    </message>
    <message>
        <source>⚠ 打标进行中，请先停止打标再操作文件</source>
        <translation>⚠ Marking in progress; stop marking before working with files</translation>
    </message>
    <message>
        <source>未保存的修改</source>
        <translation>Unsaved Changes</translation>
    </message>
    <message>
        <source>当前文档有未保存的修改，是否保存？</source>
        <translation>The document has unsaved changes. Save them?</translation>
    </message>
    <message>
        <source>已新建文档</source>
        <translation>New document created</translation>
    </message>
    <message>
        <source>已关闭文件</source>
        <translation>File closed</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>TARVEX 文件 (*.nuv);;所有文件 (*)</source>
        <translation>TARVEX files (*.nuv);;All files (*)</translation>
    </message>
    <message>
        <source>文件不存在：
%1

已从最近列表移除。</source>
        <translation>File not found:
%1

Removed from the recent list.</translation>
    </message>
    <message>
        <source>加载失败</source>
        <translation>Load Failed</translation>
    </message>
    <message>
        <source>加载 %1 失败：
%2

已从最近列表移除。</source>
        <translation>Loading %1 failed:
%2

Removed from the recent list.</translation>
    </message>
    <message>
        <source>已加载: %1</source>
        <translation>Loaded: %1</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Save Failed</translation>
    </message>
    <message>
        <source>已保存: %1</source>
        <translation>Saved: %1</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>TARVEX 文件 (*.nuv)</source>
        <translation>TARVEX files (*.nuv)</translation>
    </message>
    <message>
        <source>%1 已存在。
要替换它吗？</source>
        <translation>%1 already exists.
Replace it?</translation>
    </message>
    <message>
        <source>（暂无最近文件）</source>
        <translation>(no recent files)</translation>
    </message>
    <message>
        <source>
（文件不存在）</source>
        <translation>
(file not found)</translation>
    </message>
    <message>
        <source>清除列表</source>
        <translation>Clear list</translation>
    </message>
    <message>
        <source>激光器监控串口 %1 当前不可用</source>
        <translation>Laser monitor serial port %1 is not available</translation>
    </message>
    <message>
        <source>通用串口 %1 当前不可用</source>
        <translation>General serial port %1 is not available</translation>
    </message>
    <message>
        <source>⚠ %1（可在 设置 菜单中修改）</source>
        <translation>⚠ %1 (can be changed in the Settings menu)</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>导入 CAD</source>
        <translation>Import CAD</translation>
    </message>
    <message>
        <source>文档已锁定，无法导入。</source>
        <translation>Document locked, cannot import.</translation>
    </message>
    <message>
        <source>导入 CAD 文件</source>
        <translation>Import CAD File</translation>
    </message>
    <message>
        <source>所有支持的文件 (*.plt *.hpgl *.hgl *.dxf *.dwg *.svg %1 *.dst *.ezd);;HPGL 绘图文件 (*.plt *.hpgl *.hgl);;DXF 文件 (*.dxf);;DWG 文件 (*.dwg);;SVG 文件 (*.svg);;Gerber 文件 (%1);;田岛绣花文件 (*.dst);;绘图文件 (*.ezd);;所有文件 (*)</source>
        <translation>All supported files (*.plt *.hpgl *.hgl *.dxf *.dwg *.svg %1 *.dst *.ezd);;HPGL plot files (*.plt *.hpgl *.hgl);;DXF files (*.dxf);;DWG files (*.dwg);;SVG files (*.svg);;Gerber files (%1);;Tajima embroidery files (*.dst);;Drawing files (*.ezd);;All files (*)</translation>
    </message>
    <message>
        <source>解析失败：
%1</source>
        <translation>Parsing failed:
%1</translation>
    </message>
    <message>
        <source>导入 %1</source>
        <translation>Import %1</translation>
    </message>
    <message>
        <source>导入失败：
%1</source>
        <translation>Import failed:
%1</translation>
    </message>
    <message>
        <source>已导入 %1：%2 个对象</source>
        <translation>Imported %1: %2 objects</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>，已同步 %1 个层的笔参数</source>
        <translation>, pen parameters of %1 layers synced</translation>
    </message>
    <message>
        <source>，其中 %1 个真圆</source>
        <translation>, %1 of them true circles</translation>
    </message>
    <message>
        <source>，已按图层分层</source>
        <translation>, split by layer</translation>
    </message>
    <message>
        <source>导入位图</source>
        <translation>Import Bitmap</translation>
    </message>
    <message>
        <source>图片文件 (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff)</source>
        <translation>Image files (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>导入失败</source>
        <translation>Import Failed</translation>
    </message>
    <message>
        <source>无法加载图片：%1</source>
        <translation>Cannot load the image: %1</translation>
    </message>
    <message>
        <source>导入位图失败：%1</source>
        <translation>Bitmap import failed: %1</translation>
    </message>
    <message>
        <source>已导入位图 %1 × %2 (id=%3)</source>
        <translation>Bitmap imported %1 × %2 (id=%3)</translation>
    </message>
    <message>
        <source>红光偏移：X=%1 mm, Y=%2 mm</source>
        <translation>Red-light offset: X=%1 mm, Y=%2 mm</translation>
    </message>
    <message>
        <source>上一次打标尚未完全结束，请稍候</source>
        <translation>The previous job has not finished yet, please wait</translation>
    </message>
    <message>
        <source>控制器状态异常，无法开始打标</source>
        <translation>Controller state abnormal, cannot start marking</translation>
    </message>
    <message>
        <source>选择打标</source>
        <translation>Mark Selection</translation>
    </message>
    <message>
        <source>未选中任何对象。
请先选中要打标的对象，再按 F2。</source>
        <translation>No object selected.
Select the objects to mark first, then press F2.</translation>
    </message>
    <message>
        <source>红光预览</source>
        <translation>Red-Light Preview</translation>
    </message>
    <message>
        <source>选择了&quot;选择打标&quot;，但未选中任何对象。
请先选中对象，或取消&quot;选择打标&quot;。</source>
        <translation>&quot;Mark selection&quot; is on, but no object is selected.
Select objects first, or turn off &quot;Mark selection&quot;.</translation>
    </message>
    <message>
        <source>🔴 红光预览中... 按 Esc 或&quot;中止打标&quot;停止</source>
        <translation>🔴 Red-light preview... press Esc or &quot;Abort&quot; to stop</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>选择工具 (V)
框选 / 拖动 / 双击编辑</source>
        <translation>Select tool (V)
Box select / drag / double-click to edit</translation>
    </message>
    <message>
        <source>方框</source>
        <translation>Rectangle</translation>
    </message>
    <message>
        <source>画方框 (R)
两次点击定对角；Shift 画正方形</source>
        <translation>Draw rectangle (R)
Two clicks set the corners; Shift draws a square</translation>
    </message>
    <message>
        <source>圆</source>
        <translation>Circle</translation>
    </message>
    <message>
        <source>画圆 (O)
点击定圆心，再次点击定半径</source>
        <translation>Draw circle (O)
Click the center, click again for the radius</translation>
    </message>
    <message>
        <source>直线</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>画直线 (L)
两次点击；Shift 水平/垂直</source>
        <translation>Draw line (L)
Two clicks; Shift for horizontal/vertical</translation>
    </message>
    <message>
        <source>多段线</source>
        <translation>Polyline</translation>
    </message>
    <message>
        <source>画多段线 (P)
点击起点，逐点延伸，右键结束</source>
        <translation>Draw polyline (P)
Click the start, extend point by point, right click ends</translation>
    </message>
    <message>
        <source>多边形</source>
        <translation>Polygon</translation>
    </message>
    <message>
        <source>画多边形 (G)
两次点击定对角；Shift 画正多边形
边数可在绘图工具栏右侧调整</source>
        <translation>Draw polygon (G)
Two clicks set the corners; Shift draws a regular polygon
The side count is set at the right of the drawing toolbar</translation>
    </message>
    <message>
        <source>贝塞尔</source>
        <translation>Bézier</translation>
    </message>
    <message>
        <source>画贝塞尔曲线 (S)
逐点点击放锚点
双击 / Enter 结束
点击首锚点闭合</source>
        <translation>Draw Bézier curve (S)
Click point by point to place anchors
Double-click / Enter ends
Click the first anchor to close</translation>
    </message>
    <message>
        <source>绕点旋转</source>
        <translation>Rotate</translation>
    </message>
    <message>
        <source>绕任意点旋转 (Q)
点击定中心，再次点击定角度
Shift 吸附 15°；右键取消</source>
        <translation>Rotate around a point (Q)
Click the center, click again for the angle
Shift snaps to 15°; right click cancels</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>放文字 (T)
点击位置后弹出文字设置</source>
        <translation>Place text (T)
Click a position, then the text settings open</translation>
    </message>
    <message>
        <source>裁剪</source>
        <translation>Trim</translation>
    </message>
    <message>
        <source>裁剪工具 (X)
点击相交的线段进行裁剪</source>
        <translation>Trim tool (X)
Click an intersecting segment to trim it</translation>
    </message>
    <message>
        <source>条码</source>
        <translation>Barcode</translation>
    </message>
    <message>
        <source>绘制条码 (B)
点击位置后弹出条码设置</source>
        <translation>Draw barcode (B)
Click a position, then the barcode settings open</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>绘制输出口</source>
        <translation>Draw output port</translation>
    </message>
    <message>
        <source>输入</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>绘制等待输入口</source>
        <translation>Draw wait input</translation>
    </message>
    <message>
        <source>延时</source>
        <translation>Delay</translation>
    </message>
    <message>
        <source>绘制延时</source>
        <translation>Draw delay</translation>
    </message>
    <message>
        <source>测量</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>测量两点距离 (Ctrl+M)
点击起点→移动→点击终点
Shift 正交；右键取消</source>
        <translation>Measure a distance (Ctrl+M)
Click the start → move → click the end
Shift for orthogonal; right click cancels</translation>
    </message>
    <message>
        <source>框选缩放</source>
        <translation>Zoom box</translation>
    </message>
    <message>
        <source>框选缩放 (Z)
拖动框选矩形区域，视图缩放至该区域
Esc / 右键：取消</source>
        <translation>Zoom box (Z)
Drag a rectangle, the view zooms to it
Esc / right click: cancel</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>打开(&amp;O)...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>导入位图(&amp;I)...</source>
        <translation>Import &amp;Bitmap...</translation>
    </message>
    <message>
        <source>导入 CAD 文件(&amp;C)...</source>
        <translation>Import &amp;CAD File...</translation>
    </message>
    <message>
        <source>导入 CAD / 矢量图形文件
支持 .plt / .hpgl / .hgl / .dxf / .dwg</source>
        <translation>Import CAD / vector files
Supports .plt / .hpgl / .hgl / .dxf / .dwg</translation>
    </message>
    <message>
        <source>导入字库(&amp;F)...</source>
        <translation>Import &amp;Font...</translation>
    </message>
    <message>
        <source>导入 JSF / SHX / STF 等字库文件
请确保您已获得该字库的合法使用许可。</source>
        <translation>Import JSF / SHX / STF and other font files
Make sure you hold a valid license for the font.</translation>
    </message>
    <message>
        <source>保存(&amp;S)</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>另存为(&amp;A)...</source>
        <translation>Save &amp;As...</translation>
    </message>
    <message>
        <source>关闭文件(&amp;W)</source>
        <translation>C&amp;lose File</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>最近打开(&amp;R)</source>
        <translation>&amp;Recent Files</translation>
    </message>
    <message>
        <source>编辑(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>重做</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>撤销 %1</source>
        <translation>Undo %1</translation>
    </message>
    <message>
        <source>重做 %1</source>
        <translation>Redo %1</translation>
    </message>
    <message>
        <source>复制(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>粘贴(&amp;V)</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>删除(&amp;D)</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>组合(&amp;G)</source>
        <translation>&amp;Group</translation>
    </message>
    <message>
        <source>组合选中对象 (Ctrl+G)</source>
        <translation>Group the selected objects (Ctrl+G)</translation>
    </message>
    <message>
        <source>打散(&amp;U)</source>
        <translation>&amp;Ungroup</translation>
    </message>
    <message>
        <source>打散选中的组合 (Ctrl+Shift+G)</source>
        <translation>Ungroup the selected groups (Ctrl+Shift+G)</translation>
    </message>
    <message>
        <source>阵列(&amp;A)...</source>
        <translation>&amp;Array...</translation>
    </message>
    <message>
        <source>对选中对象做矩形或环形阵列 (Ctrl+Shift+A)</source>
        <translation>Rectangular or circular array of the selected objects (Ctrl+Shift+A)</translation>
    </message>
    <message>
        <source>图形焊接(&amp;W)</source>
        <translation>&amp;Weld Shapes</translation>
    </message>
    <message>
        <source>将选中的多个图形按「焊接容差」合并为一个图形
容差位置：设置 → 加工精度 → 焊接
建议先调整容差再执行，避免焊接失败</source>
        <translation>Merge the selected shapes into one shape within the weld tolerance
Tolerance: Settings → Path Precision → Weld
Adjust the tolerance first to avoid a failed weld</translation>
    </message>
    <message>
        <source>把选中对象的整体几何中心移到原点 (0, 0) (Ctrl+Shift+C)</source>
        <translation>Move the overall geometric center of the selection to the origin (0, 0) (Ctrl+Shift+C)</translation>
    </message>
    <message>
        <source>镜像复制(&amp;M)</source>
        <translation>&amp;Mirror Copy</translation>
    </message>
    <message>
        <source>关于指定直线镜像并保留原对象</source>
        <translation>Mirror across a given line and keep the original</translation>
    </message>
    <message>
        <source>将选中的文字、条码等对象打散为可微调节点的多段线</source>
        <translation>Break the selected texts, barcodes etc. into polylines with editable nodes</translation>
    </message>
    <message>
        <source>提取填充(&amp;F)</source>
        <translation>Extract &amp;Hatch</translation>
    </message>
    <message>
        <source>将选中对象的填充线剥离成一个独立的组合对象，方便单独调整节点或顺序</source>
        <translation>Split the hatch lines of the selection into a separate group, to edit their nodes or order on their own</translation>
    </message>
    <message>
        <source>工具(&amp;T)</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>在文档中插入 IO 输出口命令
打标时按顺序输出指定端口电平</source>
        <translation>Insert an IO output command into the document
During marking, sets the given port level in sequence</translation>
    </message>
    <message>
        <source>在文档中插入等待输入口命令
打标时阻塞等待指定端口达到目标电平
等待期间激光关闭</source>
        <translation>Insert a wait-input command into the document
During marking, blocks until the given port reaches the target level
The laser is off while waiting</translation>
    </message>
    <message>
        <source>在文档中插入延时命令
打标时阻塞 delay_ms 毫秒
</source>
        <translation>Insert a delay command into the document
During marking, blocks for delay_ms milliseconds
</translation>
    </message>
    <message>
        <source>跳号数据源管理...</source>
        <translation>Numbering Sources...</translation>
    </message>
    <message>
        <source>管理跳号使用的数据源
（本地计数器 / 串口 / 网络等）</source>
        <translation>Manage the data sources used by numbering
(local counter / serial port / network etc.)</translation>
    </message>
    <message>
        <source>迁移跳号到 vts 源(&amp;V)</source>
        <translation>Migrate Numbering to &amp;VTS Sources</translation>
    </message>
    <message>
        <source>重建缺失跳号源(&amp;B)</source>
        <translation>Re&amp;build Missing Numbering Sources</translation>
    </message>
    <message>
        <source>播放打标顺序(&amp;P)</source>
        <translation>&amp;Play Marking Order</translation>
    </message>
    <message>
        <source>依次高亮每个对象，展示打标顺序 (Ctrl+P)
再按一次：停止</source>
        <translation>Highlight each object in turn to show the marking order (Ctrl+P)
Press again: stop</translation>
    </message>
    <message>
        <source>视图(&amp;V)</source>
        <translation>&amp;View</translation>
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
        <source>适应窗口(&amp;F)</source>
        <translation>&amp;Fit Window</translation>
    </message>
    <message>
        <source>重置视图(&amp;R)</source>
        <translation>&amp;Reset View</translation>
    </message>
    <message>
        <source>显示网格(&amp;G)</source>
        <translation>Show &amp;Grid</translation>
    </message>
    <message>
        <source>显示振镜位置(&amp;L)</source>
        <translation>Show Galvo &amp;Position</translation>
    </message>
    <message>
        <source>在状态栏最右显示振镜当前位置</source>
        <translation>Show the current galvo position at the right end of the status bar</translation>
    </message>
    <message>
        <source>端点捕捉(&amp;E)</source>
        <translation>&amp;Endpoint Snap</translation>
    </message>
    <message>
        <source>绘制时自动吸附到已有对象的端点/顶点</source>
        <translation>Snap to endpoints/vertices of existing objects while drawing</translation>
    </message>
    <message>
        <source>网格捕捉(&amp;S)</source>
        <translation>Grid &amp;Snap</translation>
    </message>
    <message>
        <source>绘制时自动吸附到最近网格交点</source>
        <translation>Snap to the nearest grid crossing while drawing</translation>
    </message>
    <message>
        <source>中心捕捉(&amp;C)</source>
        <translation>&amp;Center Snap</translation>
    </message>
    <message>
        <source>绘制时自动吸附到对象的几何中心
（圆/椭圆的圆心、矩形的中心、线段的中点）</source>
        <translation>Snap to the geometric centers of objects while drawing
(circle/ellipse centers, rectangle centers, line midpoints)</translation>
    </message>
    <message>
        <source>将面板宽度、浮动状态恢复为系统默认</source>
        <translation>Restore panel widths and floating states to the defaults</translation>
    </message>
    <message>
        <source>设置(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>跳号数据(&amp;N)...</source>
        <translation>&amp;Numbering Data...</translation>
    </message>
    <message>
        <source>打开跳号数据源管理（本地计数器 / vts 源 / 串口 / 网络）</source>
        <translation>Open the numbering source manager (local counter / vts source / serial port / network)</translation>
    </message>
    <message>
        <source>字库管理(&amp;F)...</source>
        <translation>&amp;Font Manager...</translation>
    </message>
    <message>
        <source>查看已导入的字库（单线字库 / TTF），可导入、移除</source>
        <translation>View the imported fonts (stroke fonts / TTF), import or remove them</translation>
    </message>
    <message>
        <source>圆精度...(&amp;C)</source>
        <translation>&amp;Circle Precision...</translation>
    </message>
    <message>
        <source>设置圆/椭圆由多少段折线组成
0 = 使用 Qt 内置曲线（最平滑）
N &gt; 0 = N 段折线近似</source>
        <translation>Set how many polyline segments make a circle/ellipse
0 = Qt built-in curve (smoothest)
N &gt; 0 = N-segment polyline</translation>
    </message>
    <message>
        <source>加工精度...(&amp;P)</source>
        <translation>&amp;Path Precision...</translation>
    </message>
    <message>
        <source>设置矢量路径与填充路径的加工精度参数
含短段合并规则与拐角延时触发条件
影响打标/模拟时的路径生成，不改动原始数据</source>
        <translation>Set the precision of vector and hatch paths
including the short-segment merge rule and the corner-delay trigger
Affects the paths built for marking/simulation, not the original data</translation>
    </message>
    <message>
        <source>设置本地绑定网卡和控制卡 IP/端口
多网卡场景下必须选择正确的本地网卡</source>
        <translation>Set the local network adapter and the card IP/port
With several adapters the right local adapter must be chosen</translation>
    </message>
    <message>
        <source>激光器设置...(&amp;L)</source>
        <translation>La&amp;ser Settings...</translation>
    </message>
    <message>
        <source>选择下位机连接的激光器类型
保存后下次连接自动生效</source>
        <translation>Choose the laser type connected to the card
Applies at the next connection after saving</translation>
    </message>
    <message>
        <source>IO 口设置...(&amp;I)</source>
        <translation>&amp;IO Settings...</translation>
    </message>
    <message>
        <source>查看输入口 / 输出回读状态
设置 16 路输出口</source>
        <translation>View input / output readback states
Set the 16 output ports</translation>
    </message>
    <message>
        <source>设置打标幅面的宽度与高度
保存后立即生效</source>
        <translation>Set the width and height of the marking field
Applies at once after saving</translation>
    </message>
    <message>
        <source>激光器监控串口...(&amp;M)</source>
        <translation>Laser &amp;Monitor Port...</translation>
    </message>
    <message>
        <source>配置用于监控激光器状态的串口
（读取激光器状态回读信息）</source>
        <translation>Configure the serial port used to monitor the laser
(reads the laser&apos;s status readback)</translation>
    </message>
    <message>
        <source>通用串口...(&amp;G)</source>
        <translation>&amp;General Serial Port...</translation>
    </message>
    <message>
        <source>配置用于外部数据交换的通用串口
（如跳号数据源、PLC 通信等）</source>
        <translation>Configure the general serial port for external data exchange
(e.g. numbering sources, PLC communication)</translation>
    </message>
    <message>
        <source>高级设置...</source>
        <translation>Advanced Settings...</translation>
    </message>
    <message>
        <source>打标控制、调试等高级选项</source>
        <translation>Advanced options for marking control, debugging etc.</translation>
    </message>
    <message>
        <source>监控(&amp;M)</source>
        <translation>&amp;Monitor</translation>
    </message>
    <message>
        <source>打开 NUV_MOPA 激光器实时监控助手</source>
        <translation>Open the NUV_MOPA laser live monitor</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>绘图指南(&amp;D)</source>
        <translation>&amp;Drawing Guide</translation>
    </message>
    <message>
        <source>打开绘图指南：构图、圆弧字、排线/填充、双码、QA</source>
        <translation>Open the drawing guide: layout, arc text, hatching/fills, dual codes, QA</translation>
    </message>
    <message>
        <source>工艺调节指南(&amp;P)</source>
        <translation>&amp;Process Tuning Guide</translation>
    </message>
    <message>
        <source>打开工艺调节指南：材料、波长、功率/速度、填充、试打与质量</source>
        <translation>Open the process tuning guide: materials, wavelength, power/speed, hatching, test marks and quality</translation>
    </message>
    <message>
        <source>关于(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>主工具栏</source>
        <translation>Main Toolbar</translation>
    </message>
    <message>
        <source>新建</source>
        <translation>New</translation>
    </message>
    <message>
        <source>新建文档 (Ctrl+N)</source>
        <translation>New document (Ctrl+N)</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>打开文件 (Ctrl+O)</source>
        <translation>Open file (Ctrl+O)</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>保存 (Ctrl+S)</source>
        <translation>Save (Ctrl+S)</translation>
    </message>
    <message>
        <source>导入位图文件
支持 PNG/JPG/BMP/GIF/TIFF</source>
        <translation>Import a bitmap file
Supports PNG/JPG/BMP/GIF/TIFF</translation>
    </message>
    <message>
        <source>导入CAD</source>
        <translation>Import CAD</translation>
    </message>
    <message>
        <source>导入 CAD 矢量文件
支持 PLT / DXF / SVG / Gerber / DST</source>
        <translation>Import a CAD vector file
Supports PLT / DXF / SVG / Gerber / DST</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>删除选中对象 (Delete)</source>
        <translation>Delete the selected objects (Delete)</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>放大 (Ctrl++)</source>
        <translation>Zoom in (Ctrl++)</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>缩小 (Ctrl+-)</source>
        <translation>Zoom out (Ctrl+-)</translation>
    </message>
    <message>
        <source>适应</source>
        <translation>Fit</translation>
    </message>
    <message>
        <source>缩放到适应窗口</source>
        <translation>Zoom to fit the window</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>重置视图 (100%)</source>
        <translation>Reset view (100%)</translation>
    </message>
    <message>
        <source>边数:</source>
        <translation>Sides:</translation>
    </message>
    <message>
        <source>绘制多边形的边数 (3~1024)</source>
        <translation>Number of sides of the polygon to draw (3~1024)</translation>
    </message>
    <message>
        <source>辅助工具栏</source>
        <translation>Auxiliary Toolbar</translation>
    </message>
    <message>
        <source>绘图工具栏</source>
        <translation>Drawing Toolbar</translation>
    </message>
    <message>
        <source>对齐/分布</source>
        <translation>Align/Distribute</translation>
    </message>
    <message>
        <source>左对齐</source>
        <translation>Align left</translation>
    </message>
    <message>
        <source>所有对象左边界对齐</source>
        <translation>Align the left edges of all objects</translation>
    </message>
    <message>
        <source>水平居中</source>
        <translation>Center horizontally</translation>
    </message>
    <message>
        <source>所有对象水平中心对齐</source>
        <translation>Align the horizontal centers of all objects</translation>
    </message>
    <message>
        <source>右对齐</source>
        <translation>Align right</translation>
    </message>
    <message>
        <source>所有对象右边界对齐</source>
        <translation>Align the right edges of all objects</translation>
    </message>
    <message>
        <source>顶对齐</source>
        <translation>Align top</translation>
    </message>
    <message>
        <source>所有对象上边界对齐</source>
        <translation>Align the top edges of all objects</translation>
    </message>
    <message>
        <source>垂直居中</source>
        <translation>Center vertically</translation>
    </message>
    <message>
        <source>所有对象垂直中心对齐</source>
        <translation>Align the vertical centers of all objects</translation>
    </message>
    <message>
        <source>底对齐</source>
        <translation>Align bottom</translation>
    </message>
    <message>
        <source>所有对象下边界对齐</source>
        <translation>Align the bottom edges of all objects</translation>
    </message>
    <message>
        <source>水平分布</source>
        <translation>Distribute horizontally</translation>
    </message>
    <message>
        <source>水平方向：中心点等距分布</source>
        <translation>Horizontal: centers evenly spaced</translation>
    </message>
    <message>
        <source>垂直分布</source>
        <translation>Distribute vertically</translation>
    </message>
    <message>
        <source>垂直方向：中心点等距分布</source>
        <translation>Vertical: centers evenly spaced</translation>
    </message>
    <message>
        <source>请至少选中 2 个对象</source>
        <translation>Select at least 2 objects</translation>
    </message>
    <message>
        <source>请至少选中 3 个对象</source>
        <translation>Select at least 3 objects</translation>
    </message>
    <message>
        <source>打标进行中，禁止修改设置</source>
        <translation>Marking in progress, settings cannot be changed</translation>
    </message>
    <message>
        <source>界面语言</source>
        <translation>UI Language</translation>
    </message>
    <message>
        <source>界面语言设置已保存，重启程序后生效。</source>
        <translation>UI language saved; it takes effect after restarting the program.</translation>
    </message>
    <message>
        <source>已迁移 %1 个跳号对象到 vts 源</source>
        <translation>Migrated %1 numbered objects to vts sources</translation>
    </message>
    <message>
        <source>已重建 %1 个跳号源</source>
        <translation>Rebuilt %1 numbering sources</translation>
    </message>
    <message>
        <source>RPC 移动到层</source>
        <translation>RPC move to layer</translation>
    </message>
    <message>
        <source>⚠ 自动连接控制器失败（已尝试 %1 次）：%2，请检查网络设置</source>
        <translation>⚠ Auto-connect to the controller failed (%1 tries): %2; check the network settings</translation>
    </message>
    <message>
        <source>连接失败（第 %1/%2 次）：%3，%4 秒后重试...</source>
        <translation>Connection failed (try %1/%2): %3, retrying in %4 s...</translation>
    </message>
    <message>
        <source>连接失败（第 %1/%2 次）：%3</source>
        <translation>Connection failed (try %1/%2): %3</translation>
    </message>
    <message>
        <source>导入字库（请确保您已获得合法使用许可）</source>
        <translation>Import Font (make sure you are licensed to use it)</translation>
    </message>
    <message>
        <source>字库文件 (*.jsf *.shx *.stf *.ttf *.otf);;TrueType / OpenType 字体 (*.ttf *.otf);;JSF 单线字库 (*.jsf);;SHX 字库 (*.shx);;TARVEX 单线字库 (*.stf);;所有文件 (*)</source>
        <translation>Font files (*.jsf *.shx *.stf *.ttf *.otf);;TrueType / OpenType fonts (*.ttf *.otf);;JSF single-line fonts (*.jsf);;SHX fonts (*.shx);;TARVEX single-line fonts (*.stf);;All files (*)</translation>
    </message>
    <message>
        <source>居中(&amp;N)</source>
        <translation>Cen&amp;ter</translation>
    </message>
    <message>
        <source>转多段线(&amp;P)</source>
        <translation>Con&amp;vert to Polyline</translation>
    </message>
    <message>
        <source>重置界面布局(&amp;Y)</source>
        <translation>Reset &amp;Layout</translation>
    </message>
    <message>
        <source>网络连接...(&amp;T)</source>
        <translation>Net&amp;work Connection...</translation>
    </message>
    <message>
        <source>打标幅面...(&amp;A)</source>
        <translation>Field Si&amp;ze...</translation>
    </message>
    <message>
        <source>语言(&amp;U)</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>（不绑定）</source>
        <translation>(not bound)</translation>
    </message>
    <message>
        <source>开始打标</source>
        <translation>Start marking</translation>
    </message>
    <message numerus="yes">
        <source>%n 个对象有部分超出打标区域，仍要打标吗？</source>
        <translation>
            <numerusform>%n object lies partly outside the mark area. Mark anyway?</numerusform>
            <numerusform>%n objects lie partly outside the mark area. Mark anyway?</numerusform>
        </translation>
    </message>
    <message>
        <source>正在导入文件，请等待导入完成后再操作。</source>
        <translation>A file is being imported; wait until the import has finished.</translation>
    </message>
    <message numerus="yes">
        <source>移动 %n 个对象到层 %1</source>
        <translation>
            <numerusform>Move %n object to layer %1</numerusform>
            <numerusform>Move %n objects to layer %1</numerusform>
        </translation>
    </message>
    <message>
        <source>文档已锁定（可能正在打标），未生成阵列。</source>
        <translation>The document is locked (a job may be marking); no array was made.</translation>
    </message>
    <message>
        <source>列间距和行间距都为 0，副本会叠在源对象上，未生成阵列。</source>
        <translation>Column and row spacing are both 0: the copies would lie on top of the source; no array was made.</translation>
    </message>
    <message>
        <source>总角度为 0，副本会叠在源对象上，未生成阵列。</source>
        <translation>The total angle is 0: the copies would lie on top of the source; no array was made.</translation>
    </message>
    <message>
        <source>要阵列的对象已不存在</source>
        <translation>The objects to array no longer exist</translation>
    </message>
    <message>
        <source>文档正被占用，未生成阵列，请稍后再试。</source>
        <translation>The document is busy; no array was made. Please try again shortly.</translation>
    </message>
</context>
<context>
    <name>MarkCoordinator</name>
    <message>
        <source>控制器未初始化</source>
        <translation>Controller not initialized</translation>
    </message>
    <message>
        <source>文档未初始化</source>
        <translation>Document not initialized</translation>
    </message>
    <message>
        <source>控制器未连接</source>
        <translation>Controller not connected</translation>
    </message>
    <message>
        <source>控制器忙</source>
        <translation>Controller busy</translation>
    </message>
    <message>
        <source>上一次打标正在清理</source>
        <translation>The previous job is being cleaned up</translation>
    </message>
    <message>
        <source>文档已锁定</source>
        <translation>Document locked</translation>
    </message>
    <message>
        <source>文档没有可打标内容</source>
        <translation>The document has nothing to mark</translation>
    </message>
    <message>
        <source>对象 %1 跳号配置无效（step 或 padding 非法）</source>
        <translation>Numbering settings of object %1 are invalid (bad step or padding)</translation>
    </message>
    <message>
        <source>以下跳号数据源未配置：%1</source>
        <translation>These numbering sources are not configured: %1</translation>
    </message>
    <message>
        <source>以下跳号数据源未就绪：%1</source>
        <translation>These numbering sources are not ready: %1</translation>
    </message>
    <message>
        <source>刚执行了中止，请稍候再启动</source>
        <translation>An abort was just made, wait a moment before starting</translation>
    </message>
    <message>
        <source>上一次打标尚未完全结束，请稍候...</source>
        <translation>The previous job has not finished yet, please wait...</translation>
    </message>
    <message>
        <source>开始打标</source>
        <translation>Start marking</translation>
    </message>
    <message>
        <source>⚠ 红光预览变换未应用（%1），按原位置继续</source>
        <translation>⚠ Red-light preview transform not applied (%1), continuing at the original position</translation>
    </message>
    <message>
        <source>数据准备中...</source>
        <translation>Preparing data...</translation>
    </message>
    <message>
        <source>无法开始打标（控制器状态异常）</source>
        <translation>Cannot start marking (controller state abnormal)</translation>
    </message>
    <message>
        <source>无法开始打标。
请检查控制器状态。</source>
        <translation>Cannot start marking.
Check the controller state.</translation>
    </message>
    <message>
        <source>📦 文档数据已就绪（可编辑，但请勿删除对象）</source>
        <translation>📦 Document data ready (editable, but do not delete objects)</translation>
    </message>
    <message>
        <source>分片构建未产生任何数据</source>
        <translation>The sliced build produced no data</translation>
    </message>
    <message>
        <source>■ 分片构建未产生任何数据</source>
        <translation>■ The sliced build produced no data</translation>
    </message>
    <message>
        <source>▶ 已开始打标：%1 包，预计 %2 ms</source>
        <translation>▶ Marking started: %1 packets, about %2 ms</translation>
    </message>
    <message>
        <source>❌ 打标启动失败：%1</source>
        <translation>❌ Marking start failed: %1</translation>
    </message>
    <message>
        <source>重试耗尽（%1 次）</source>
        <translation>Retries used up (%1)</translation>
    </message>
    <message>
        <source>⚠ 循环打标已停止（重启失败）</source>
        <translation>⚠ Loop marking stopped (restart failed)</translation>
    </message>
    <message>
        <source>中止超时：控制器 %1 秒内未停止</source>
        <translation>Abort timed out: the controller did not stop within %1 s</translation>
    </message>
    <message>
        <source>中止打标</source>
        <translation>Abort marking</translation>
    </message>
    <message>
        <source>用户中止</source>
        <translation>Aborted by user</translation>
    </message>
    <message>
        <source>■ 已请求中止打标</source>
        <translation>■ Abort of marking requested</translation>
    </message>
    <message>
        <source>■ 已停止循环打标</source>
        <translation>■ Loop marking stopped</translation>
    </message>
    <message>
        <source>用户中止（红光预览·循环间隙）</source>
        <translation>Aborted by user (red-light preview, between loops)</translation>
    </message>
    <message>
        <source>用户中止（循环间隙）</source>
        <translation>Aborted by user (between loops)</translation>
    </message>
    <message>
        <source>■ 已停止红光预览</source>
        <translation>■ Red-light preview stopped</translation>
    </message>
    <message>
        <source>■ 已归位到停泊点</source>
        <translation>■ Parked at the park point</translation>
    </message>
    <message>
        <source>■ 已发出停止指令</source>
        <translation>■ Stop command sent</translation>
    </message>
    <message>
        <source>IO 触发开始失败：控制器未连接</source>
        <translation>IO-triggered start failed: controller not connected</translation>
    </message>
    <message>
        <source>IO 触发开始失败：文档已锁定</source>
        <translation>IO-triggered start failed: document locked</translation>
    </message>
    <message>
        <source>IO 触发开始失败：未选中任何对象</source>
        <translation>IO-triggered start failed: no object selected</translation>
    </message>
    <message>
        <source>正在导入，请等待导入完成后再打标</source>
        <translation>An import is running; wait until it has finished before marking</translation>
    </message>
    <message numerus="yes">
        <source>%n 个对象有部分超出打标区域</source>
        <translation>
            <numerusform>%n object lies partly outside the mark area</numerusform>
            <numerusform>%n objects lie partly outside the mark area</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>中止中，跳号待回滚 %n 轮（勿立即 F2）</source>
        <translation>
            <numerusform>Aborting, %n numbering round to roll back (do not press F2 yet)</numerusform>
            <numerusform>Aborting, %n numbering rounds to roll back (do not press F2 yet)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已回滚 %n 轮跳号</source>
        <translation>
            <numerusform>Rolled back %n numbering round</numerusform>
            <numerusform>Rolled back %n numbering rounds</numerusform>
        </translation>
    </message>
    <message>
        <source>红光偏移</source>
        <translation>Red-light offset</translation>
    </message>
</context>
<context>
    <name>MarkDocument</name>
    <message>
        <source>变换矩阵包含错切分量，无法分解为位置+旋转+缩放。</source>
        <translation>The transform matrix contains shear and cannot be split into position + rotation + scale.</translation>
    </message>
    <message>
        <source>文档处于锁定状态（可能有打标任务正在进行），无法烘焙变换。请等待任务结束后重试。</source>
        <translation>The document is locked (a marking job may be running); cannot bake the transform. Retry after the job ends.</translation>
    </message>
    <message>
        <source>文档被其他线程占用，无法烘焙变换。</source>
        <translation>The document is in use by another thread; cannot bake the transform.</translation>
    </message>
</context>
<context>
    <name>MarkScene</name>
    <message>
        <source>增加节点</source>
        <translation>Add node</translation>
    </message>
    <message>
        <source>在此线段位置插入一个新控制点</source>
        <translation>Insert a new control point at this position of the segment</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>组合</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>打散</source>
        <translation>Ungroup</translation>
    </message>
    <message numerus="yes">
        <source>拖动复制 %n 个对象</source>
        <translation>
            <numerusform>Drag-copy %n object</numerusform>
            <numerusform>Drag-copy %n objects</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>旋转 %n 个对象</source>
        <translation>
            <numerusform>Rotate %n object</numerusform>
            <numerusform>Rotate %n objects</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>缩放 %n 个对象</source>
        <translation>
            <numerusform>Scale %n object</numerusform>
            <numerusform>Scale %n objects</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>移动 %n 个对象</source>
        <translation>
            <numerusform>Move %n object</numerusform>
            <numerusform>Move %n objects</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MarkShape</name>
    <message>
        <source>缩放倍率无效，未缩放</source>
        <translation>Invalid scale factor: not scaled</translation>
    </message>
    <message>
        <source>缩放倍率为零，未缩放</source>
        <translation>Scale factor is zero: not scaled</translation>
    </message>
    <message>
        <source>宽度 %1 mm 超过上限 %2 mm，未缩放</source>
        <translation>Width %1 mm exceeds the limit of %2 mm: not scaled</translation>
    </message>
    <message>
        <source>高度 %1 mm 超过上限 %2 mm，未缩放</source>
        <translation>Height %1 mm exceeds the limit of %2 mm: not scaled</translation>
    </message>
</context>
<context>
    <name>MockMarkView</name>
    <message>
        <source>模拟打标视图</source>
        <translation>Mark Simulation View</translation>
    </message>
    <message>
        <source>无法开始模拟</source>
        <translation>Cannot Start Simulation</translation>
    </message>
    <message>
        <source>文档已锁定，请先在调试面板解锁后再模拟打标。</source>
        <translation>The document is locked; unlock it in the debug panel before simulating.</translation>
    </message>
    <message>
        <source>文档正在被其它线程更新，数据暂不可用。
请稍后重试。</source>
        <translation>The document is being updated by another thread; data not available yet.
Please retry later.</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>Out of Memory</translation>
    </message>
    <message>
        <source>打标数据过大，内存分配失败。
请降低填充密度、减少重复次数或减少对象数量后重试。</source>
        <translation>The marking data is too large, memory allocation failed.
Lower the hatch density, the number of passes or the number of objects and retry.</translation>
    </message>
    <message>
        <source>等待开始（滚轮缩放 / 中键平移）</source>
        <translation>Waiting to start (wheel zooms / middle button pans)</translation>
    </message>
    <message>
        <source>出光比 %1%  出光 %2 / 总 %3</source>
        <translation>Laser-on ratio %1%  on %2 / total %3</translation>
    </message>
    <message>
        <source>打标中 %1%  (%2 / %3 ms)   缩放 %4%</source>
        <translation>Marking %1%  (%2 / %3 ms)   zoom %4%</translation>
    </message>
    <message>
        <source>已中止  (%1 / %2 ms)   缩放 %3%</source>
        <translation>Aborted  (%1 / %2 ms)   zoom %3%</translation>
    </message>
    <message>
        <source>打标完成，总时长 %1 ms   缩放 %2%</source>
        <translation>Marking done, total %1 ms   zoom %2%</translation>
    </message>
</context>
<context>
    <name>NetworkSettingsDialog</name>
    <message>
        <source>网络连接设置</source>
        <translation>Network Settings</translation>
    </message>
    <message>
        <source>本地网卡:</source>
        <translation>Local adapter:</translation>
    </message>
    <message>
        <source>控制卡:</source>
        <translation>Card:</translation>
    </message>
    <message>
        <source>RPC 监听:</source>
        <translation>RPC listen:</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>重新枚举网卡列表
插拔网线 / USB 网卡 / 切换 WiFi 后使用</source>
        <translation>List the network adapters again
Use after plugging a cable / USB adapter or changing WiFi</translation>
    </message>
    <message>
        <source>最后一段（1~254）
不能与本地网卡 IP 冲突</source>
        <translation>Last part (1–254)
Must not clash with the local adapter&apos;s IP</translation>
    </message>
    <message>
        <source>端口:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>修改 IP 或端口后，必须重启 TARVEX 主程序才能生效。</source>
        <translation>After changing an IP or port, restart TARVEX for it to take effect.</translation>
    </message>
    <message>
        <source>127.0.0.1 (仅本机)</source>
        <translation>127.0.0.1 (this computer only)</translation>
    </message>
    <message>
        <source>0.0.0.0 (局域网)</source>
        <translation>0.0.0.0 (local network)</translation>
    </message>
    <message>
        <source>（未找到可用网卡）</source>
        <translation>(no usable adapter found)</translation>
    </message>
    <message>
        <source>绑定网卡: %1</source>
        <translation>Bound adapter: %1</translation>
    </message>
    <message>
        <source>IP: %1   掩码: %2   MAC: %3</source>
        <translation>IP: %1   Mask: %2   MAC: %3</translation>
    </message>
    <message>
        <source>⚠ 本地网卡 IP %1 不在 192.168.0.x 网段，可能无法连接控制卡。</source>
        <translation>⚠ The local adapter&apos;s IP %1 is not in 192.168.0.x; the card may be unreachable.</translation>
    </message>
    <message>
        <source>⚠ RPC 将监听 %1：局域网内任何程序都可连接并控制打标，仅在可信网络中使用。</source>
        <translation>⚠ RPC will listen on %1: any program on the local network can connect and control marking. Use only on a trusted network.</translation>
    </message>
    <message>
        <source>未选择有效网卡</source>
        <translation>No valid adapter chosen</translation>
    </message>
    <message>
        <source>控制卡 IP (%1) 与本地网卡 IP 冲突，请修改</source>
        <translation>The card IP (%1) clashes with the local adapter&apos;s IP; please change it</translation>
    </message>
    <message>
        <source>网络设置</source>
        <translation>Network Settings</translation>
    </message>
    <message>
        <source>请选择一个有效的本地网卡。</source>
        <translation>Choose a valid local adapter.</translation>
    </message>
    <message>
        <source>控制卡 IP (%1) 与本地网卡 IP 冲突，
请修改控制卡最后一段。</source>
        <translation>The card IP (%1) clashes with the local adapter&apos;s IP;
please change the last part of the card&apos;s address.</translation>
    </message>
    <message>
        <source>控制卡的 IP 地址（本机模拟器为 127.0.0.1）</source>
        <translation>The card&apos;s IP address (127.0.0.1 for the simulator on this computer)</translation>
    </message>
    <message>
        <source>192.168.0.x 网段的控制卡：选最后一段</source>
        <translation>Card on the 192.168.0.x subnet: choose the last part</translation>
    </message>
    <message>
        <source>（不绑定网卡，由系统选择）</source>
        <translation>(no binding, the system chooses)</translation>
    </message>
    <message>
        <source>%1  —  已保存的地址</source>
        <translation>%1  —  saved address</translation>
    </message>
    <message>
        <source>%1（已保存）</source>
        <translation>%1 (saved)</translation>
    </message>
    <message>
        <source>控制卡 IP 地址无效：%1
请输入形如 192.168.0.108 的地址。</source>
        <translation>Invalid card IP address: %1
Enter an address such as 192.168.0.108.</translation>
    </message>
</context>
<context>
    <name>NumberingSettingsDialog</name>
    <message>
        <source>跳号设置</source>
        <translation>Serial Numbering</translation>
    </message>
    <message>
        <source>标准流水号（SN-00001）</source>
        <translation>Standard serial (SN-00001)</translation>
    </message>
    <message>
        <source>5 位固定补零：SN-00001 → SN-00002 → ...</source>
        <translation>5 digits, zero-padded: SN-00001 → SN-00002 → ...</translation>
    </message>
    <message>
        <source>简版流水号（SN-001）</source>
        <translation>Short serial (SN-001)</translation>
    </message>
    <message>
        <source>3 位固定补零：SN-001 → SN-002 → ...</source>
        <translation>3 digits, zero-padded: SN-001 → SN-002 → ...</translation>
    </message>
    <message>
        <source>纯数字（0001）</source>
        <translation>Digits only (0001)</translation>
    </message>
    <message>
        <source>4 位固定补零：0001 → 0002 → ...</source>
        <translation>4 digits, zero-padded: 0001 → 0002 → ...</translation>
    </message>
    <message>
        <source>纯数字（000001）</source>
        <translation>Digits only (000001)</translation>
    </message>
    <message>
        <source>6 位固定补零：000001 → 000002 → ...</source>
        <translation>6 digits, zero-padded: 000001 → 000002 → ...</translation>
    </message>
    <message>
        <source>前后缀流水号</source>
        <translation>Serial with prefix/suffix</translation>
    </message>
    <message>
        <source>自定义前缀 / 后缀 + 补零数字
示例：前缀 = SN-，后缀 = -A → SN-001-A
此模板宽度由「补零」字段控制，改补零即刻生效</source>
        <translation>Custom prefix / suffix + zero-padded number
Example: prefix = SN-, suffix = -A → SN-001-A
The width comes from the &quot;Padding&quot; field; changing it takes effect at once</translation>
    </message>
    <message>
        <source>日期 + 流水号（20250115-0001）</source>
        <translation>Date + serial (20250115-0001)</translation>
    </message>
    <message>
        <source>当前日期 + 4 位流水号
示例：20250115-0001 → 20250115-0002 ...</source>
        <translation>Today&apos;s date + 4-digit serial
Example: 20250115-0001 → 20250115-0002 ...</translation>
    </message>
    <message>
        <source>日期 + 流水号（2025-01-15-0001）</source>
        <translation>Date + serial (2025-01-15-0001)</translation>
    </message>
    <message>
        <source>日期带横杠 + 4 位流水号</source>
        <translation>Date with dashes + 4-digit serial</translation>
    </message>
    <message>
        <source>时间 + 流水号（143000-001）</source>
        <translation>Time + serial (143000-001)</translation>
    </message>
    <message>
        <source>当前时分秒 + 3 位流水号</source>
        <translation>Current hours, minutes, seconds + 3-digit serial</translation>
    </message>
    <message>
        <source>批次 + 日期 + 流水号</source>
        <translation>Batch + date + serial</translation>
    </message>
    <message>
        <source>批次前缀 + 日期 + 流水号
示例：前缀 = LOT-A → LOT-A-20250115-0001</source>
        <translation>Batch prefix + date + serial
Example: prefix = LOT-A → LOT-A-20250115-0001</translation>
    </message>
    <message>
        <source>随机码（CODE-XXXXXXXXXX）</source>
        <translation>Random code (CODE-XXXXXXXXXX)</translation>
    </message>
    <message>
        <source>10 位随机数字，每轮打标随机生成</source>
        <translation>10 random digits, new for every job</translation>
    </message>
    <message>
        <source>UUID 唯一码</source>
        <translation>UUID</translation>
    </message>
    <message>
        <source>UUID v4 全局唯一，每轮不同</source>
        <translation>UUID v4, globally unique, new for every job</translation>
    </message>
    <message>
        <source>Unix 时间戳</source>
        <translation>Unix timestamp</translation>
    </message>
    <message>
        <source>Unix 毫秒时间戳</source>
        <translation>Unix timestamp in milliseconds</translation>
    </message>
    <message>
        <source>★ 用户自定义</source>
        <translation>★ Custom</translation>
    </message>
    <message>
        <source>直接编辑下方格式字段。
支持：{n} 数字、{n:05d} 固定宽度、{n:hex}/{n:HEX}、{prefix}/{suffix}、{date:...}、{time:...}、{uuid}、{random:N}、{timestamp}、{{ }} 转义</source>
        <translation>Edit the format field below directly.
Supported: {n} number, {n:05d} fixed width, {n:hex}/{n:HEX}, {prefix}/{suffix}, {date:...}, {time:...}, {uuid}, {random:N}, {timestamp}, {{ }} escapes</translation>
    </message>
    <message>
        <source>启用跳号</source>
        <translation>Enable numbering</translation>
    </message>
    <message>
        <source>勾选后，每次打标时文字 / 条码会自动变成下一个编号；取消勾选则保持当前文本不变。</source>
        <translation>When checked, the text / barcode becomes the next number at every marking job; unchecked, the current text stays as it is.</translation>
    </message>
    <message>
        <source>数据源</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>数据源:</source>
        <translation>Source:</translation>
    </message>
    <message>
        <source>管理数据源...</source>
        <translation>Manage Sources...</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>重新连接选中的数据源并刷新状态</source>
        <translation>Reconnect the selected source and refresh its state</translation>
    </message>
    <message>
        <source>格式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>常用模板:</source>
        <translation>Templates:</translation>
    </message>
    <message>
        <source>格式:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>前缀:</source>
        <translation>Prefix:</translation>
    </message>
    <message>
        <source>前缀，如 SN-</source>
        <translation>Prefix, e.g. SN-</translation>
    </message>
    <message>
        <source>后缀:</source>
        <translation>Suffix:</translation>
    </message>
    <message>
        <source>后缀，如 -A</source>
        <translation>Suffix, e.g. -A</translation>
    </message>
    <message>
        <source> 位</source>
        <translation> digits</translation>
    </message>
    <message>
        <source>数字宽度（位数），范围 0 ~ %1
0 表示不补零；N 表示补到 N 位，不足左侧补 0。</source>
        <translation>Number width (digits), 0 – %1
0 means no padding; N pads to N digits with zeros on the left.</translation>
    </message>
    <message>
        <source>补零:</source>
        <translation>Padding:</translation>
    </message>
    <message>
        <source>支持 {n} 数字、{date:yyyyMMdd} 日期、{time:HHmmss} 时间、{prefix}/{suffix} 前后缀、{random:N} 随机、{uuid}、{timestamp}</source>
        <translation>Supports {n} number, {date:yyyyMMdd} date, {time:HHmmss} time, {prefix}/{suffix}, {random:N} random, {uuid}, {timestamp}</translation>
    </message>
    <message>
        <source>实时预览:</source>
        <translation>Live preview:</translation>
    </message>
    <message>
        <source>数值序列</source>
        <translation>Number Sequence</translation>
    </message>
    <message>
        <source>起始值:</source>
        <translation>Start:</translation>
    </message>
    <message>
        <source>步进:</source>
        <translation>Step:</translation>
    </message>
    <message>
        <source>当前值:</source>
        <translation>Current:</translation>
    </message>
    <message>
        <source>复位为起始值</source>
        <translation>Reset to Start</translation>
    </message>
    <message>
        <source>把当前值复位为起始值
（立即生效，可撤销）</source>
        <translation>Reset the current value to the start value
(takes effect at once, can be undone)</translation>
    </message>
    <message>
        <source>起始值：序列从哪个数字开始（0 → 000, 001...）；步进：每次增加量，正数递增、负数递减、不能为 0；复位：立即把当前值改回起始值（可撤销）。</source>
        <translation>Start: the number the sequence begins with (0 → 000, 001...); Step: the increment, positive counts up, negative counts down, not 0; Reset: sets the current value back to the start at once (can be undone).</translation>
    </message>
    <message>
        <source>已选中 %1 个对象。</source>
        <translation>%1 objects selected.</translation>
    </message>
    <message>
        <source>应用到全部选中对象</source>
        <translation>Apply to all selected objects</translation>
    </message>
    <message>
        <source>内置</source>
        <translation>Built-in</translation>
    </message>
    <message>
        <source>本地源</source>
        <translation>Local source</translation>
    </message>
    <message>
        <source>对象私有</source>
        <translation>Object&apos;s own</translation>
    </message>
    <message>
        <source>%1（缺失）</source>
        <translation>%1 (missing)</translation>
    </message>
    <message>
        <source>状态：未选择数据源</source>
        <translation>State: no source chosen</translation>
    </message>
    <message>
        <source>状态：数据源不存在</source>
        <translation>State: the source does not exist</translation>
    </message>
    <message>
        <source>● 已停止</source>
        <translation>● Stopped</translation>
    </message>
    <message>
        <source>● 运行中</source>
        <translation>● Running</translation>
    </message>
    <message>
        <source>● 错误</source>
        <translation>● Error</translation>
    </message>
    <message>
        <source>状态：%1</source>
        <translation>State: %1</translation>
    </message>
    <message>
        <source>本地数据源无需连接</source>
        <translation>A local source needs no connection</translation>
    </message>
    <message>
        <source>重新连接</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>数据源「%1」正在运行；再次点击仅刷新状态</source>
        <translation>Source &quot;%1&quot; is running; clicking again only refreshes its state</translation>
    </message>
    <message>
        <source>尝试连接数据源「%1」并刷新状态</source>
        <translation>Try to connect source &quot;%1&quot; and refresh its state</translation>
    </message>
    <message>
        <source>连接数据源</source>
        <translation>Connect Source</translation>
    </message>
    <message>
        <source>连接数据源「%1」失败：
%2</source>
        <translation>Connecting source &quot;%1&quot; failed:
%2</translation>
    </message>
    <message>
        <source>（空）</source>
        <translation>(empty)</translation>
    </message>
    <message>
        <source>💡 上方为下一次打标将打出的内容（屏幕上当前显示的就是这个）。</source>
        <translation>💡 Above is what the next job will mark (it is what the screen shows now).</translation>
    </message>
    <message>
        <source>💡 当前未启用跳号，以上仅为格式预览；勾选顶部「启用跳号」后才会实际生效。</source>
        <translation>💡 Numbering is off, so this is only a format preview; it takes effect once &quot;Enable numbering&quot; at the top is checked.</translation>
    </message>
    <message>
        <source>💡 上方为数据源「%1」的下一个值（预览不会消费它）。</source>
        <translation>💡 Above is the next value of source &quot;%1&quot; (the preview does not consume it).</translation>
    </message>
    <message>
        <source>💡 跳号源「%1」已停止（不处于运行状态），请启动后再试。</source>
        <translation>💡 Number source &quot;%1&quot; is stopped (not running); start it and try again.</translation>
    </message>
    <message>
        <source>💡 跳号源「%1」不存在，请到“管理数据源”里检查。</source>
        <translation>💡 Number source &quot;%1&quot; does not exist; check it under &quot;Manage Sources&quot;.</translation>
    </message>
    <message>
        <source>当前值 = %1（下次打标将打出 %2）</source>
        <translation>Current value = %1 (the next job marks %2)</translation>
    </message>
    <message>
        <source>未初始化（启用跳号后自动应用起始值）</source>
        <translation>Not initialized (the start value applies once numbering is enabled)</translation>
    </message>
    <message>
        <source>数据源「%1」不可用（已停止或不存在）</source>
        <translation>Source &quot;%1&quot; is unavailable (stopped or missing)</translation>
    </message>
    <message>
        <source>数据源「%1」下一个值：%2（下次打标将打出）</source>
        <translation>Next value of source &quot;%1&quot;: %2 (the next job marks it)</translation>
    </message>
    <message>
        <source>打标进行中，不能修改跳号设置。</source>
        <translation>Marking in progress: the numbering settings cannot be changed.</translation>
    </message>
    <message>
        <source>配置无效</source>
        <translation>Invalid Settings</translation>
    </message>
    <message>
        <source>step 不能为 0，padding 不能为负。</source>
        <translation>The step cannot be 0 and the padding cannot be negative.</translation>
    </message>
    <message>
        <source>修改跳号配置</source>
        <translation>Change numbering settings</translation>
    </message>
    <message>
        <source>

复位后：
 · 对象文本立即变为起始值对应的内容
 · 下一次打标从起始值开始

此操作可撤销（Ctrl+Z）。</source>
        <translation>

After the reset:
 · the object&apos;s text shows the start value at once
 · the next job starts from the start value

This can be undone (Ctrl+Z).</translation>
    </message>
    <message>
        <source>确定复位 %1 个对象的当前值吗？</source>
        <translation>Reset the current value of %1 objects?</translation>
    </message>
    <message>
        <source>确定复位当前值吗？</source>
        <translation>Reset the current value?</translation>
    </message>
    <message>
        <source>复位当前值</source>
        <translation>Reset Current Value</translation>
    </message>
    <message>
        <source>复位跳号</source>
        <translation>Reset numbering</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>未找到帮助文件（numbering_manual.html）。

该文件应位于软件安装目录下，请联系管理员。</source>
        <translation>The help file (numbering_manual.html) was not found.

It should be in the program&apos;s installation folder; please contact your administrator.</translation>
    </message>
    <message>
        <source>无法读取帮助文件：
%1</source>
        <translation>Cannot read the help file:
%1</translation>
    </message>
    <message>
        <source>跳号功能使用说明</source>
        <translation>Numbering Guide</translation>
    </message>
    <message>
        <source>用浏览器打开</source>
        <translation>Open in Browser</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message numerus="yes">
        <source>修改跳号配置（%n 个对象）</source>
        <translation>
            <numerusform>Change numbering settings (%n object)</numerusform>
            <numerusform>Change numbering settings (%n objects)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>复位跳号（%n 个对象）</source>
        <translation>
            <numerusform>Reset numbering (%n object)</numerusform>
            <numerusform>Reset numbering (%n objects)</numerusform>
        </translation>
    </message>
    <message>
        <source>💡 几个对象共用一个数据源时，每个对象各取一个编号。要让文字和条码打出同一个序列号：文字用条码的「自定义文字」（内容跟随条码），只给条码启用跳号；或一起选中它们，数据源选「%1」，同一起始值和步进一次应用，每个对象各自计数、每轮同号。详见「帮助」。</source>
        <translation>💡 Objects that share a source each take a number of their own. For one serial on a text and its barcodes: make the text the barcode&apos;s &quot;Custom text&quot; (it follows the barcode) and number only the barcode; or select them all, choose &quot;%1&quot; as the source and apply one start and step at once, so that each counts on its own and all show the same number every round. See Help.</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>条码</source>
        <translation>Barcode</translation>
    </message>
    <message>
        <source>%1 #%2</source>
        <translation>%1 #%2</translation>
    </message>
    <message>
        <source>%1「%2」#%3</source>
        <translation>%1 &quot;%2&quot; #%3</translation>
    </message>
    <message>
        <source>对象私有 · %1</source>
        <translation>Object&apos;s own · %1</translation>
    </message>
    <message>
        <source>⚠ 应用或复位后，选中的 %1 个对象将共用数据源「%2」，同一轮内各取一个编号，彼此不同。要让它们打出同一个序列号，数据源请选「%3」。</source>
        <translation>⚠ After Apply or Reset the %1 selected objects share the source &quot;%2&quot; and each takes a number of its own in a round, all different. For one serial on all of them, choose &quot;%3&quot; as the source.</translation>
    </message>
    <message>
        <source>不在本文档 #%1</source>
        <translation>not in this document #%1</translation>
    </message>
    <message>
        <source>

复位后：
 · 数据源「%1」从文件的第一行重新读取
 · 对象文本立即变为第一行对应的内容
 · 下一次打标从第一行开始

此操作可撤销（Ctrl+Z）。</source>
        <translation>

After the reset:
 · the source “%1” reads its file again from the first row
 · the object&apos;s text shows the first row at once
 · the next job starts from the first row

This can be undone (Ctrl+Z).</translation>
    </message>
    <message>
        <source>

复位后：
 · 数据源「%1」重新启动，已收到但尚未打标的数据将被丢弃
 · 对象文本立即变为数据源发来的下一个值
 · 下一次打标使用数据源发来的下一个值

数据源的复位不能撤销：撤销（Ctrl+Z）只恢复对象的跳号设置。</source>
        <translation>

After the reset:
 · the source “%1” is restarted, and data it sent that no job has marked yet is dropped
 · the object&apos;s text shows the next value the source sends at once
 · the next job uses the next value the source sends

The source&apos;s restart cannot be undone: undo (Ctrl+Z) only brings back the object&apos;s numbering settings.</translation>
    </message>
</context>
<context>
    <name>NumberingSourceDialog</name>
    <message>
        <source>数据源管理</source>
        <translation>Number Sources</translation>
    </message>
    <message>
        <source>数据源全局共享，所有文档共用。
「local」为内置源（计数在对象上，不落盘）；命名本地源 = 一个源一个文件（&lt;exe&gt;\numbering_sources\&lt;名字&gt;.vts），拷到别的机器即可继续；打标进行中禁止增删改。</source>
        <translation>Sources are shared by all documents.
&quot;local&quot; is the built-in source (the count lives on the object, nothing is written to disk); a named local source = one file per source (&lt;exe&gt;\numbering_sources\&lt;name&gt;.vts), copy it to another machine to continue there; no adding, editing or removing while marking.</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>源文件</source>
        <translation>Source file</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>添加...</source>
        <translation>Add...</translation>
    </message>
    <message>
        <source>重新扫描源目录</source>
        <translation>Rescan Source Folder</translation>
    </message>
    <message>
        <source>打开源目录</source>
        <translation>Open Source Folder</translation>
    </message>
    <message>
        <source>local（内置）</source>
        <translation>local (built-in)</translation>
    </message>
    <message>
        <source>内置（无文件）</source>
        <translation>built-in (no file)</translation>
    </message>
    <message>
        <source>local（命名）</source>
        <translation>local (named)</translation>
    </message>
    <message>
        <source>（缺失）</source>
        <translation>(missing)</translation>
    </message>
    <message>
        <source>vts（对象私有）</source>
        <translation>vts (object&apos;s own)</translation>
    </message>
    <message>
        <source>未创建</source>
        <translation>Not created</translation>
    </message>
    <message>
        <source>运行中</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source> · 下一个 %1</source>
        <translation> · next %1</translation>
    </message>
    <message>
        <source> · 未初始化</source>
        <translation> · not initialized</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>
同时删除源文件：
%1</source>
        <translation>
The source file is deleted too:
%1</translation>
    </message>
    <message>
        <source>删除确认</source>
        <translation>Confirm Delete</translation>
    </message>
    <message>
        <source>确定删除数据源 %1 吗？%2

（引用此源的跳号对象将无法打标，需先修改）</source>
        <translation>Delete source %1?%2

(numbered objects that use this source cannot mark until they are changed)</translation>
    </message>
    <message>
        <source>删除失败</source>
        <translation>Delete Failed</translation>
    </message>
    <message>
        <source>重命名数据源</source>
        <translation>Rename Source</translation>
    </message>
    <message>
        <source>源文件将改名为 &lt;新名&gt;.vts；当前文档中引用该源的对象会同步更新，
其他文档需要手动修改。

新名字：</source>
        <translation>The source file will be renamed to &lt;new name&gt;.vts; objects of the current document that use the source are updated,
other documents must be changed by hand.

New name:</translation>
    </message>
    <message>
        <source>重命名失败</source>
        <translation>Rename Failed</translation>
    </message>
    <message>
        <source>重命名跳号源引用</source>
        <translation>Rename number source references</translation>
    </message>
    <message>
        <source>打标进行中，不能重新扫描数据源。</source>
        <translation>Marking in progress: the sources cannot be rescanned.</translation>
    </message>
    <message>
        <source>已扫描到 %1 个命名本地源。

目录：
%2</source>
        <translation>Found %1 named local sources.

Folder:
%2</translation>
    </message>
    <message>
        <source>源目录不存在：%1</source>
        <translation>Source folder does not exist: %1</translation>
    </message>
    <message>
        <source>数据源</source>
        <translation>Source</translation>
    </message>
</context>
<context>
    <name>NumberingSourceEditDialog</name>
    <message>
        <source>编辑数据源</source>
        <translation>Edit Source</translation>
    </message>
    <message>
        <source>添加数据源</source>
        <translation>Add Source</translation>
    </message>
    <message>
        <source>如 serial-main，仅字母、数字、_、-</source>
        <translation>e.g. serial-main; letters, digits, _ and - only</translation>
    </message>
    <message>
        <source>logicalId:</source>
        <translation>Source ID:</translation>
    </message>
    <message>
        <source>local（本地计数器）</source>
        <translation>local (local counter)</translation>
    </message>
    <message>
        <source>csv（CSV 文件）</source>
        <translation>csv (CSV file)</translation>
    </message>
    <message>
        <source>serial（串口）</source>
        <translation>serial (serial port)</translation>
    </message>
    <message>
        <source>network（网口 TCP）</source>
        <translation>network (TCP)</translation>
    </message>
    <message>
        <source>类型不可修改，请删除后重新添加</source>
        <translation>The type cannot be changed; delete the source and add it again</translation>
    </message>
    <message>
        <source>类型:</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>浏览...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>选择 CSV 文件</source>
        <translation>Choose CSV File</translation>
    </message>
    <message>
        <source>CSV/文本 (*.csv *.txt);;所有文件 (*)</source>
        <translation>CSV/text (*.csv *.txt);;All files (*)</translation>
    </message>
    <message>
        <source>文件路径:</source>
        <translation>File path:</translation>
    </message>
    <message>
        <source>默认逗号；制表符可填 \t</source>
        <translation>Comma by default; enter \t for tab</translation>
    </message>
    <message>
        <source>分隔符:</source>
        <translation>Separator:</translation>
    </message>
    <message>
        <source>整行</source>
        <translation>Whole line</translation>
    </message>
    <message>
        <source>取值列:</source>
        <translation>Value column:</translation>
    </message>
    <message>
        <source>首行为表头（跳过）</source>
        <translation>First line is a header (skipped)</translation>
    </message>
    <message>
        <source>读完循环</source>
        <translation>Start over at the end</translation>
    </message>
    <message>
        <source>串口:</source>
        <translation>Serial port:</translation>
    </message>
    <message>
        <source>波特率:</source>
        <translation>Baud rate:</translation>
    </message>
    <message>
        <source>超时:</source>
        <translation>Timeout:</translation>
    </message>
    <message>
        <source>主机/IP:</source>
        <translation>Host/IP:</translation>
    </message>
    <message>
        <source>端口:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>源文件:</source>
        <translation>Source file:</translation>
    </message>
    <message>
        <source>文件名 = 源名：创建后位于 &lt;exe&gt;\numbering_sources\&lt;名字&gt;.vts</source>
        <translation>File name = source name: created as &lt;exe&gt;\numbering_sources\&lt;name&gt;.vts</translation>
    </message>
    <message>
        <source>&apos;local&apos; 为内置保留名，请换一个名字</source>
        <translation>&apos;local&apos; is reserved for the built-in source; choose another name</translation>
    </message>
    <message>
        <source>已存在：%1
确定时会提示：使用现有 / 覆盖 / 另存为</source>
        <translation>Already exists: %1
OK will ask: use the existing one / overwrite / save as</translation>
    </message>
    <message>
        <source>将创建：%1</source>
        <translation>Will create: %1</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>请先选择或填写 CSV 文件路径</source>
        <translation>Choose or enter the CSV file path first</translation>
    </message>
    <message>
        <source>请选择或填写串口</source>
        <translation>Choose or enter a serial port</translation>
    </message>
    <message>
        <source>请填写主机/IP</source>
        <translation>Enter the host/IP</translation>
    </message>
    <message>
        <source>logicalId 不能为空</source>
        <translation>The source ID cannot be empty</translation>
    </message>
    <message>
        <source>请选择类型</source>
        <translation>Choose a type</translation>
    </message>
    <message>
        <source>操作失败</source>
        <translation>Operation Failed</translation>
    </message>
    <message>
        <source>源文件已存在</source>
        <translation>Source File Exists</translation>
    </message>
    <message>
        <source>源文件已存在：
%1

请选择处理方式：</source>
        <translation>The source file already exists:
%1

What should be done?</translation>
    </message>
    <message>
        <source>使用现有（继续其号）</source>
        <translation>Use existing (keep its count)</translation>
    </message>
    <message>
        <source>覆盖（重置）</source>
        <translation>Overwrite (reset)</translation>
    </message>
    <message>
        <source>另存为...</source>
        <translation>Save As...</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>新的源名（同时作为文件名）：</source>
        <translation>New source name (also the file name):</translation>
    </message>
    <message>
        <source>请换一个不同的名字。</source>
        <translation>Please choose a different name.</translation>
    </message>
    <message>
        <source>&apos;local&apos; 为内置保留名。</source>
        <translation>&apos;local&apos; is reserved for the built-in source.</translation>
    </message>
    <message>
        <source>该名字已存在，请换一个。</source>
        <translation>That name exists already; choose another.</translation>
    </message>
</context>
<context>
    <name>NumberingText</name>
    <message>
        <source>数据源未运行</source>
        <translation>The source is not running</translation>
    </message>
    <message>
        <source>读取外部数据失败</source>
        <translation>Reading the external data failed</translation>
    </message>
    <message>
        <source>数据行过长（超过 %1 字节）</source>
        <translation>Data line too long (over %1 bytes)</translation>
    </message>
    <message>
        <source>CSV 路径未配置</source>
        <translation>No CSV path is set</translation>
    </message>
    <message>
        <source>打开 CSV 失败：%1
%2</source>
        <translation>Cannot open the CSV file: %1
%2</translation>
    </message>
    <message>
        <source>CSV 文件过大（上限 64 MiB）</source>
        <translation>The CSV file is too large (64 MiB at most)</translation>
    </message>
    <message>
        <source>CSV 文件为空</source>
        <translation>The CSV file is empty</translation>
    </message>
    <message>
        <source>CSV 未加载</source>
        <translation>The CSV file is not loaded</translation>
    </message>
    <message>
        <source>CSV 已读完（共 %1 行）</source>
        <translation>All rows of the CSV file are used (%1 rows)</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>串口名未配置</source>
        <translation>No serial port is set</translation>
    </message>
    <message>
        <source>串口打开失败：%1
%2</source>
        <translation>Cannot open the serial port: %1
%2</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>The serial port is not open</translation>
    </message>
    <message>
        <source>串口读取超时（%1 ms）</source>
        <translation>Serial read timed out (%1 ms)</translation>
    </message>
    <message>
        <source>串口断开：%1</source>
        <translation>Serial port disconnected: %1</translation>
    </message>
    <message>
        <source>主机/端口未配置</source>
        <translation>No host/port is set</translation>
    </message>
    <message>
        <source>网络未初始化</source>
        <translation>The network link is not set up</translation>
    </message>
    <message>
        <source>网络断开：%1</source>
        <translation>Network disconnected: %1</translation>
    </message>
    <message>
        <source>连接 %1:%2 失败：%3</source>
        <translation>Connecting to %1:%2 failed: %3</translation>
    </message>
    <message>
        <source>网络读取超时（%1 ms）</source>
        <translation>Network read timed out (%1 ms)</translation>
    </message>
    <message>
        <source>本地计数器已启动</source>
        <translation>Local counter started</translation>
    </message>
    <message>
        <source>本地计数器已停止</source>
        <translation>Local counter stopped</translation>
    </message>
    <message>
        <source>命名本地计数器已就绪</source>
        <translation>Named local counter ready</translation>
    </message>
    <message>
        <source>命名本地计数器已停止</source>
        <translation>Named local counter stopped</translation>
    </message>
    <message>
        <source>vts 源已就绪</source>
        <translation>vts source ready</translation>
    </message>
    <message>
        <source>vts 源已停止</source>
        <translation>vts source stopped</translation>
    </message>
    <message>
        <source>打标进行中，无法添加数据源</source>
        <translation>Marking in progress: sources cannot be added</translation>
    </message>
    <message>
        <source>打标进行中，无法修改数据源</source>
        <translation>Marking in progress: sources cannot be changed</translation>
    </message>
    <message>
        <source>打标进行中，无法删除数据源</source>
        <translation>Marking in progress: sources cannot be deleted</translation>
    </message>
    <message>
        <source>打标进行中，无法重命名数据源</source>
        <translation>Marking in progress: sources cannot be renamed</translation>
    </message>
    <message>
        <source>打标进行中，无法启停数据源</source>
        <translation>Marking in progress: sources cannot be started or stopped</translation>
    </message>
    <message>
        <source>数据源不存在：%1</source>
        <translation>No such source: %1</translation>
    </message>
    <message>
        <source>logicalId 不能为空</source>
        <translation>The logicalId must not be empty</translation>
    </message>
    <message>
        <source>logicalId &apos;local&apos; 为内置保留</source>
        <translation>The logicalId &apos;local&apos; is reserved for the built-in source</translation>
    </message>
    <message>
        <source>logicalId 只能包含字母、数字、_、-</source>
        <translation>The logicalId may only contain letters, digits, _ and -</translation>
    </message>
    <message>
        <source>logicalId 已存在：%1</source>
        <translation>The logicalId already exists: %1</translation>
    </message>
    <message>
        <source>&apos;local&apos; 为内置源，不可修改</source>
        <translation>&apos;local&apos; is the built-in source and cannot be changed</translation>
    </message>
    <message>
        <source>&apos;local&apos; 为内置源，不可删除</source>
        <translation>&apos;local&apos; is the built-in source and cannot be deleted</translation>
    </message>
    <message>
        <source>只有命名本地源支持重命名：%1</source>
        <translation>Only named local sources can be renamed: %1</translation>
    </message>
    <message>
        <source>创建数据源实例失败：%1</source>
        <translation>Creating the source failed: %1</translation>
    </message>
    <message>
        <source>无效的运行时数据源</source>
        <translation>Invalid runtime source</translation>
    </message>
    <message>
        <source>内置 local 源不可删除</source>
        <translation>The built-in local source cannot be deleted</translation>
    </message>
    <message>
        <source>未注册的数据源类型：%1（请检查 NumberingSourcePool::initialize 是否调用过）</source>
        <translation>Unregistered source type: %1 (check that NumberingSourcePool::initialize was called)</translation>
    </message>
    <message>
        <source>已存在同名数据源：%1（请先删除或换个名字）</source>
        <translation>A source of that name already exists: %1 (delete it first or choose another name)</translation>
    </message>
    <message>
        <source>源文件已存在：%1</source>
        <translation>The source file already exists: %1</translation>
    </message>
    <message>
        <source>数据源已存在：%1</source>
        <translation>The source already exists: %1</translation>
    </message>
    <message>
        <source>源名为空</source>
        <translation>The source name is empty</translation>
    </message>
    <message>
        <source>目标已存在：%1</source>
        <translation>The target already exists: %1</translation>
    </message>
    <message>
        <source>重命名文件失败：%1</source>
        <translation>Renaming the file failed: %1</translation>
    </message>
    <message>
        <source>源文件不存在：%1</source>
        <translation>The source file does not exist: %1</translation>
    </message>
    <message>
        <source>文件名与源名不一致：%1</source>
        <translation>The file name does not match the source name: %1</translation>
    </message>
    <message>
        <source>schema 不匹配</source>
        <translation>schema mismatch</translation>
    </message>
    <message>
        <source>文件名为空</source>
        <translation>The file name is empty</translation>
    </message>
    <message>
        <source>缺少 id</source>
        <translation>The id is missing</translation>
    </message>
    <message>
        <source>exe 目录不可写，已回退到 %1</source>
        <translation>The program folder is not writable; using %1 instead</translation>
    </message>
    <message>
        <source>文件过大：%1</source>
        <translation>File too large: %1</translation>
    </message>
    <message>
        <source>文件内容不是 JSON 对象</source>
        <translation>The file does not hold a JSON object</translation>
    </message>
    <message>
        <source>对象 %1: %2</source>
        <translation>Object %1: %2</translation>
    </message>
    <message>
        <source>跳号源 %1 计数保存失败：%2</source>
        <translation>Saving the count of numbering source %1 failed: %2</translation>
    </message>
    <message>
        <source>无可跳号对象</source>
        <translation>No objects to number</translation>
    </message>
    <message>
        <source>跳号源不存在：%1，本组 %2 个对象跳过</source>
        <translation>Numbering source not found: %1; its %2 objects are skipped</translation>
    </message>
    <message>
        <source>跳号源 %1 未就绪（状态：%2），本组 %3 个对象跳过</source>
        <translation>Numbering source %1 is not ready (state: %2); its %3 objects are skipped</translation>
    </message>
    <message>
        <source>跳号源 %1 取值失败：%2，本组 %3 个对象跳过</source>
        <translation>Numbering source %1 gave no values: %2; its %3 objects are skipped</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <source>跳号源 %1 返回数量不匹配（期望 %2，实际 %3），本组跳过</source>
        <translation>Numbering source %1 returned the wrong number of values (expected %2, got %3); its objects are skipped</translation>
    </message>
    <message>
        <source>已跳号 %1 个对象（%2）</source>
        <translation>Numbered %1 objects (%2)</translation>
    </message>
    <message>
        <source>本轮无对象跳号</source>
        <translation>No objects numbered in this round</translation>
    </message>
    <message>
        <source>跳号源 %1 无法退回本轮的 %2 个编号，这些编号将被跳过</source>
        <translation>Numbering source %1 cannot take back the %2 numbers of this round; they are skipped</translation>
    </message>
</context>
<context>
    <name>NuvLaserMonitor</name>
    <message>
        <source>串口已断开（可能 USB 被拔出）</source>
        <translation>Serial port disconnected (USB unplugged?)</translation>
    </message>
    <message>
        <source>手动指令超时：%1</source>
        <translation>Manual command timed out: %1</translation>
    </message>
    <message>
        <source>连续 %1 帧无有效回复，暂停轮询 2 秒</source>
        <translation>%1 frames in a row without a valid reply; polling paused for 2 s</translation>
    </message>
    <message>
        <source>通讯恢复正常</source>
        <translation>Communication restored</translation>
    </message>
    <message>
        <source>链路异常：本轮 %1/%2 帧有效，请检查激光器上电/串口配置</source>
        <translation>Link fault: %1/%2 frames valid this round; check the laser&apos;s power and the serial settings</translation>
    </message>
</context>
<context>
    <name>NuvMonitorDialog</name>
    <message>
        <source>NUV_MOPA 激光器监控助手</source>
        <translation>NUV_MOPA Laser Monitor</translation>
    </message>
    <message>
        <source>激光器: (未配置)</source>
        <translation>Laser: (not configured)</translation>
    </message>
    <message>
        <source>激光器: %1</source>
        <translation>Laser: %1</translation>
    </message>
    <message>
        <source>串口: %1
波特率: %2
数据位: %3
校验: %4
停止位: %5</source>
        <translation>Port: %1
Baud rate: %2
Data bits: %3
Parity: %4
Stop bits: %5</translation>
    </message>
    <message>
        <source>连接串口</source>
        <translation>Connect Port</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>厂商:</source>
        <translation>Vendor:</translation>
    </message>
    <message>
        <source>Alarms 报警</source>
        <translation>Alarms</translation>
    </message>
    <message>
        <source>回光报警 (BR Alarm)</source>
        <translation>Back-reflection alarm (BR Alarm)</translation>
    </message>
    <message>
        <source>模块温度报警</source>
        <translation>Module temperature alarm</translation>
    </message>
    <message>
        <source>系统故障 (Sys Alarm)</source>
        <translation>System fault (Sys Alarm)</translation>
    </message>
    <message>
        <source>电源报警 (24V)</source>
        <translation>Power supply alarm (24V)</translation>
    </message>
    <message>
        <source>State 状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>准备出光 (Ready)</source>
        <translation>Ready to emit (Ready)</translation>
    </message>
    <message>
        <source>急停触发 (E-Stop)</source>
        <translation>Emergency stop (E-Stop)</translation>
    </message>
    <message>
        <source>正在出光 (Emission)</source>
        <translation>Emitting (Emission)</translation>
    </message>
    <message>
        <source>红光指示 (Guide)</source>
        <translation>Guide laser (Guide)</translation>
    </message>
    <message>
        <source>Monitor 监控</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>模块温度:</source>
        <translation>Module temp:</translation>
    </message>
    <message>
        <source>远端头温度:</source>
        <translation>Remote head temp:</translation>
    </message>
    <message>
        <source>24V 主电压:</source>
        <translation>24V main voltage:</translation>
    </message>
    <message>
        <source>24V 辅电压:</source>
        <translation>24V aux voltage:</translation>
    </message>
    <message>
        <source>回光计数:</source>
        <translation>Back-reflection count:</translation>
    </message>
    <message>
        <source>会话回光:</source>
        <translation>Session back-reflections:</translation>
    </message>
    <message>
        <source>Operating parameters 运行参数</source>
        <translation>Operating parameters</translation>
    </message>
    <message>
        <source>脉冲宽度:</source>
        <translation>Pulse width:</translation>
    </message>
    <message>
        <source>脉冲能量:</source>
        <translation>Pulse energy:</translation>
    </message>
    <message>
        <source>设定功率:</source>
        <translation>Set power:</translation>
    </message>
    <message>
        <source>重复频率:</source>
        <translation>Repetition rate:</translation>
    </message>
    <message>
        <source>Nominal parameters 标称参数</source>
        <translation>Nominal parameters</translation>
    </message>
    <message>
        <source>平均功率:</source>
        <translation>Average power:</translation>
    </message>
    <message>
        <source>脉宽:</source>
        <translation>Pulse width:</translation>
    </message>
    <message>
        <source>峰值功率:</source>
        <translation>Peak power:</translation>
    </message>
    <message>
        <source>标准频率范围:</source>
        <translation>Standard PRR range:</translation>
    </message>
    <message>
        <source>扩展频率范围:</source>
        <translation>Extended PRR range:</translation>
    </message>
    <message>
        <source>Mode / Options 模式与选项</source>
        <translation>Mode / Options</translation>
    </message>
    <message>
        <source>模式:</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>选项:</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>脉宽列表:</source>
        <translation>Pulse width list:</translation>
    </message>
    <message>
        <source>输入脉宽</source>
        <translation>Enter pulse width</translation>
    </message>
    <message>
        <source>设置脉宽 (ns)</source>
        <translation>Set pulse width (ns)</translation>
    </message>
    <message>
        <source>0~100</source>
        <translation>0–100</translation>
    </message>
    <message>
        <source>设定功率百分比，允许范围 0.0 ~ 100.0 %</source>
        <translation>Power set point in percent, 0.0 – 100.0 %</translation>
    </message>
    <message>
        <source>设置功率 (%)</source>
        <translation>Set power (%)</translation>
    </message>
    <message>
        <source>kHz</source>
        <translation>kHz</translation>
    </message>
    <message>
        <source>运行脉冲重复频率，单位 kHz</source>
        <translation>Pulse repetition frequency, in kHz</translation>
    </message>
    <message>
        <source>设置频率 (kHz)</source>
        <translation>Set frequency (kHz)</translation>
    </message>
    <message>
        <source>0~Max</source>
        <translation>0–Max</translation>
    </message>
    <message>
        <source>Prepump 预泵值，允许范围 0 ~ Max Prepump</source>
        <translation>Prepump value, 0 – Max Prepump</translation>
    </message>
    <message>
        <source>设置 Prepump</source>
        <translation>Set Prepump</translation>
    </message>
    <message>
        <source>目标脉宽:</source>
        <translation>Target pulse width:</translation>
    </message>
    <message>
        <source>功率(%):</source>
        <translation>Power (%):</translation>
    </message>
    <message>
        <source>频率(kHz):</source>
        <translation>Frequency (kHz):</translation>
    </message>
    <message>
        <source>Prepump:</source>
        <translation>Prepump:</translation>
    </message>
    <message>
        <source>刷新设备信息</source>
        <translation>Refresh Device Info</translation>
    </message>
    <message>
        <source>复位报警 (Reset)</source>
        <translation>Reset Alarms (Reset)</translation>
    </message>
    <message>
        <source>保存参数 (Save)</source>
        <translation>Save Parameters (Save)</translation>
    </message>
    <message>
        <source>测试区:</source>
        <translation>Tests:</translation>
    </message>
    <message>
        <source>红光: OFF</source>
        <translation>Guide: OFF</translation>
    </message>
    <message>
        <source>出光: OFF</source>
        <translation>Emission: OFF</translation>
    </message>
    <message>
        <source>打开/关闭红光指示（红光与出光互斥）</source>
        <translation>Turn the guide laser on/off (guide and emission exclude each other)</translation>
    </message>
    <message>
        <source>打开/关闭激光出光（需要 Ready，红光与出光互斥）</source>
        <translation>Turn laser emission on/off (needs Ready; guide and emission exclude each other)</translation>
    </message>
    <message>
        <source>功率计</source>
        <translation>Power Meter</translation>
    </message>
    <message>
        <source>选择功率计厂家与型号</source>
        <translation>Choose the power meter&apos;s maker and model</translation>
    </message>
    <message>
        <source>型号:</source>
        <translation>Model:</translation>
    </message>
    <message>
        <source>INTEGRA 的 COM 口（USB 或 RS-232）</source>
        <translation>INTEGRA&apos;s COM port (USB or RS-232)</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>串口:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>USB 模式参数无效，RS-232 模式必须与设备一致</source>
        <translation>No effect in USB mode; in RS-232 mode it must match the device</translation>
    </message>
    <message>
        <source>波特率:</source>
        <translation>Baud rate:</translation>
    </message>
    <message>
        <source>连接功率计</source>
        <translation>Connect Power Meter</translation>
    </message>
    <message>
        <source>当前功率</source>
        <translation>Current power</translation>
    </message>
    <message>
        <source>断开串口</source>
        <translation>Disconnect Port</translation>
    </message>
    <message>
        <source>● 已连接</source>
        <translation>● Connected</translation>
    </message>
    <message>
        <source>● 未连接</source>
        <translation>● Not connected</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>尚未配置激光器监控串口，请先在系统设置中配置。</source>
        <translation>The laser monitor&apos;s serial port is not configured; configure it in the settings first.</translation>
    </message>
    <message>
        <source>连接失败</source>
        <translation>Connection Failed</translation>
    </message>
    <message>
        <source>● 通讯异常</source>
        <translation>● Communication fault</translation>
    </message>
    <message>
        <source>● 未连接 (已拔出)</source>
        <translation>● Not connected (unplugged)</translation>
    </message>
    <message>
        <source>Prepump 预泵值，允许范围 0 ~ %1</source>
        <translation>Prepump value, 0 – %1</translation>
    </message>
    <message>
        <source>运行脉冲重复频率，允许范围 %1 ~ %2 kHz</source>
        <translation>Pulse repetition frequency, %1 – %2 kHz</translation>
    </message>
    <message>
        <source>红光: ON</source>
        <translation>Guide: ON</translation>
    </message>
    <message>
        <source>出光: ON</source>
        <translation>Emission: ON</translation>
    </message>
    <message>
        <source>请输入有效的脉宽值（正整数，单位 ns）。</source>
        <translation>Enter a valid pulse width (positive whole number, in ns).</translation>
    </message>
    <message>
        <source>请输入有效的功率百分比（0.0 ~ 100.0）。</source>
        <translation>Enter a valid power percentage (0.0 – 100.0).</translation>
    </message>
    <message>
        <source>请输入有效的频率值（正数，单位 kHz）。</source>
        <translation>Enter a valid frequency (positive number, in kHz).</translation>
    </message>
    <message>
        <source>超出范围</source>
        <translation>Out of Range</translation>
    </message>
    <message>
        <source>频率 %1 kHz 不在允许范围 %2 ~ %3 kHz 内。</source>
        <translation>Frequency %1 kHz is outside the allowed range %2 – %3 kHz.</translation>
    </message>
    <message>
        <source>请输入有效的 Prepump 整数值（0 或正整数）。</source>
        <translation>Enter a valid whole Prepump value (0 or positive).</translation>
    </message>
    <message>
        <source>Prepump 值 %1 超过最大值 %2，请重新输入。</source>
        <translation>Prepump %1 exceeds the maximum %2; please enter it again.</translation>
    </message>
    <message>
        <source>请先关闭激光出光，再打开红光。</source>
        <translation>Turn laser emission off before turning the guide laser on.</translation>
    </message>
    <message>
        <source>未就绪</source>
        <translation>Not Ready</translation>
    </message>
    <message>
        <source>激光器当前未就绪（Ready = false），不允许测试出光。
请检查温度、电源、系统报警等状态。</source>
        <translation>The laser is not ready (Ready = false); test emission is not allowed.
Check the temperature, power supply and system alarms.</translation>
    </message>
    <message>
        <source>请先关闭红光，再启动激光出光。</source>
        <translation>Turn the guide laser off before starting emission.</translation>
    </message>
    <message>
        <source>确认出光</source>
        <translation>Confirm Emission</translation>
    </message>
    <message>
        <source>确认要在激光器上测试出光吗？
请确保光路安全、无人员处于光路中。</source>
        <translation>Test laser emission now?
Make sure the beam path is safe and nobody is in it.</translation>
    </message>
    <message>
        <source>断开功率计</source>
        <translation>Disconnect Power Meter</translation>
    </message>
    <message>
        <source>(无串口)</source>
        <translation>(no serial port)</translation>
    </message>
    <message>
        <source>请选择一个有效的功率计串口。</source>
        <translation>Choose a valid power meter port.</translation>
    </message>
    <message>
        <source>打开功率计串口失败：%1</source>
        <translation>Opening the power meter port failed: %1</translation>
    </message>
    <message>
        <source>验证失败</source>
        <translation>Check Failed</translation>
    </message>
    <message>
        <source>未收到 INTEGRA 回复。

排查建议：
1. USB 模式：检查 COM 口选择是否正确；
2. RS-232 模式：尝试其它波特率（9600/19200/38400/57600/115200）；
3. 确认没有其它程序占用该串口。</source>
        <translation>No reply from INTEGRA.

Things to check:
1. USB mode: is the right COM port chosen?
2. RS-232 mode: try other baud rates (9600/19200/38400/57600/115200);
3. make sure no other program uses the port.</translation>
    </message>
    <message>
        <source>已连接 | %1</source>
        <translation>Connected | %1</translation>
    </message>
    <message>
        <source> | POWER 模式</source>
        <translation> | POWER mode</translation>
    </message>
    <message>
        <source> | ⚠ ENERGY 模式</source>
        <translation> | ⚠ ENERGY mode</translation>
    </message>
    <message>
        <source> | ⚠ SSE 模式</source>
        <translation> | ⚠ SSE mode</translation>
    </message>
    <message>
        <source> | 模式未知(%1)</source>
        <translation> | unknown mode (%1)</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>Fault</translation>
    </message>
</context>
<context>
    <name>ObjectEditFlow</name>
    <message>
        <source>编辑图形参数</source>
        <translation>Edit shape parameters</translation>
    </message>
    <message>
        <source>编辑图片</source>
        <translation>Edit image</translation>
    </message>
    <message>
        <source>编辑等待输入口</source>
        <translation>Edit wait input</translation>
    </message>
    <message>
        <source>编辑输出口</source>
        <translation>Edit output</translation>
    </message>
    <message>
        <source>编辑延时</source>
        <translation>Edit delay</translation>
    </message>
</context>
<context>
    <name>PathItem</name>
    <message>
        <source>编辑 HRT 文字（内容跟随条码）</source>
        <translation>Edit HRT text (content follows the barcode)</translation>
    </message>
    <message>
        <source>编辑文字</source>
        <translation>Edit text</translation>
    </message>
    <message>
        <source>编辑条码</source>
        <translation>Edit barcode</translation>
    </message>
</context>
<context>
    <name>PathPrecisionDialog</name>
    <message>
        <source>加工精度</source>
        <translation>Path Precision</translation>
    </message>
    <message>
        <source>本页参数用于优化矢量路径的加工质量。
· 短段合并：减少振镜因短段速度偏差导致的能量不均；
· 拐角延时过滤：让尖角处获得更充分的能量；
· 简便模式：用辅助段几何补偿振镜物理延迟；
· 操作精度：图形焊接与裁剪的交点判定容差。
修改后立即保存，下次打标 / 模拟 / 裁剪时生效。</source>
        <translation>These settings improve the marking quality of vector paths.
· Short-segment merging: reduces uneven energy from galvo speed errors on short segments;
· Corner-delay filter: gives sharp corners enough energy;
· Simple mode: compensates the galvo&apos;s physical lag with run-in geometry;
· Operation precision: the intersection tolerance of weld and trim.
Changes are saved at once and apply at the next mark / simulation / trim.</translation>
    </message>
    <message>
        <source>精度加工参数使能</source>
        <translation>Enable precision parameters</translation>
    </message>
    <message>
        <source>取消勾选后，「短段合并」与「拐角延时过滤」两页不生效：
  · 不做短段合并
  · 不做拐角延时过滤
  · 行为与优化前完全一致

注：「简便模式」独立于此开关。</source>
        <translation>When unchecked, the &quot;Short-segment merging&quot; and &quot;Corner-delay filter&quot; pages have no effect:
  · no short-segment merging
  · no corner-delay filtering
  · behaves exactly as without the optimization

Note: &quot;Simple mode&quot; does not depend on this switch.</translation>
    </message>
    <message>
        <source>短段合并</source>
        <translation>Short-Segment Merging</translation>
    </message>
    <message>
        <source>依据层参数速度自动计算最小段长</source>
        <translation>Compute the minimum segment length from the layer speed</translation>
    </message>
    <message>
        <source>勾选后：最小段长 = 层速度 × 10μs
  1000 mm/s → 10 μm
   500 mm/s →  5 μm
  2000 mm/s → 20 μm

不勾选：用下方输入的固定值。</source>
        <translation>Checked: minimum length = layer speed × 10 µs
  1000 mm/s → 10 µm
   500 mm/s →  5 µm
  2000 mm/s → 20 µm

Unchecked: the fixed value entered below.</translation>
    </message>
    <message>
        <source> μm</source>
        <translation> µm</translation>
    </message>
    <message>
        <source>短于此长度的连续线段会被累积合并。
0 = 不合并（保留所有原始顶点）</source>
        <translation>Consecutive segments shorter than this are accumulated and merged.
0 = no merging (all original vertices kept)</translation>
    </message>
    <message>
        <source>（自动）</source>
        <translation>(auto)</translation>
    </message>
    <message>
        <source>最小段长：</source>
        <translation>Minimum length:</translation>
    </message>
    <message>
        <source>长度倍率</source>
        <translation>Length factor</translation>
    </message>
    <message>
        <source>弦高容差（曲线推荐）</source>
        <translation>Chord tolerance (for curves)</translation>
    </message>
    <message>
        <source>选择何时切段的判据：

【长度倍率】
  累积到「最小段长 × 倍率」时切段。
  适合直线、方框等简单图形。

【弦高容差】
  用直线替代曲线时的偏差超过容差就切段。
  适合圆弧、贝塞尔曲线等曲线图形。</source>
        <translation>When to cut a segment:

[Length factor]
  Cut once &quot;minimum length × factor&quot; is reached.
  Suits lines, boxes and other simple shapes.

[Chord tolerance]
  Cut once a chord deviates from the curve by more than the tolerance.
  Suits arcs, Bézier curves and other curves.</translation>
    </message>
    <message>
        <source>切段判据：</source>
        <translation>Cut rule:</translation>
    </message>
    <message>
        <source>切段倍率：</source>
        <translation>Cut factor:</translation>
    </message>
    <message>
        <source> ×</source>
        <translation> ×</translation>
    </message>
    <message>
        <source>累积到「倍率 × 最小段长」时切段。
2.0 让段长趋于 [最小段长, 2×最小段长]。

仅在「长度倍率」判据下生效。</source>
        <translation>Cut once &quot;factor × minimum length&quot; is reached.
2.0 keeps segments within [minimum length, 2 × minimum length].

Only with the &quot;Length factor&quot; rule.</translation>
    </message>
    <message>
        <source>弦高容差：</source>
        <translation>Chord tolerance:</translation>
    </message>
    <message>
        <source>用直线（弦）替代一段曲线时，
弦相对曲线的最大偏差。

值越小，形状越接近原曲线，但段数越多；
值越大，合并越激进，加工越快。

推荐 5 ~ 20 μm。

仅在「弦高容差」判据下生效。</source>
        <translation>The largest deviation of a straight chord
from the curve it replaces.

Smaller keeps the shape closer to the curve but gives more segments;
larger merges harder and marks faster.

5 – 20 µm recommended.

Only with the &quot;Chord tolerance&quot; rule.</translation>
    </message>
    <message>
        <source>· 用直线替代曲线时的最大偏差，越小形状越精确。
· 推荐 5 ~ 20 μm。</source>
        <translation>· Largest deviation when a chord replaces a curve; smaller is more precise.
· 5 – 20 µm recommended.</translation>
    </message>
    <message>
        <source>

角度定义（越大越尖锐）：
  · 直线延伸：0°
  · 直角拐弯：90°
  · 急折返回：180°</source>
        <translation>

Angle (larger is sharper):
  · straight on: 0°
  · right-angle turn: 90°
  · sharp reversal: 180°</translation>
    </message>
    <message>
        <source> °</source>
        <translation> °</translation>
    </message>
    <message>
        <source>方向变化量小于此值的顶点才会被合并。
偏转量较大的尖角会保留，避免形状失真。</source>
        <translation>Only vertices whose change of direction is below this are merged.
Sharper corners are kept so the shape is not distorted.</translation>
    </message>
    <message>
        <source>可合并角度：</source>
        <translation>Mergeable angle:</translation>
    </message>
    <message>
        <source>· 合并发生在打标序列生成阶段，不影响原始数据。
· 位图内容（图片/条码）不参与合并。</source>
        <translation>· Merging happens while the mark sequence is built; the original data is not changed.
· Bitmap content (images/barcodes) is not merged.</translation>
    </message>
    <message>
        <source>拐角延时过滤</source>
        <translation>Corner-Delay Filter</translation>
    </message>
    <message>
        <source>只在尖角处应用层参数的拐角延时</source>
        <translation>Apply the layer&apos;s corner delay only at sharp corners</translation>
    </message>
    <message>
        <source>勾选：偏转角大于阈值的拐角才应用层参数中的 cornerDelay，
      其它情况延时被置为 0。
取消：所有段都直接使用层参数里的 cornerDelay（原行为）。</source>
        <translation>Checked: the layer&apos;s cornerDelay applies only at corners sharper than the threshold;
      elsewhere the delay is 0.
Unchecked: every segment uses the layer&apos;s cornerDelay (former behavior).</translation>
    </message>
    <message>
        <source>方向变化量大于此值的拐角才应用层参数中的 cornerDelay。</source>
        <translation>Only corners whose change of direction exceeds this get the layer&apos;s cornerDelay.</translation>
    </message>
    <message>
        <source>触发角度：</source>
        <translation>Trigger angle:</translation>
    </message>
    <message>
        <source>· 延时的具体数值来自每层的「拐角延时」参数。
· 本页只决定「哪些拐角触发这个延时」。
· 典型设置：启用，阈值 30°。</source>
        <translation>· The delay itself comes from each layer&apos;s &quot;Corner delay&quot;.
· This page only decides which corners trigger it.
· Typical: enabled, threshold 30°.</translation>
    </message>
    <message>
        <source>简便模式打标（辅助线）</source>
        <translation>Simple-Mode Marking (Run-in Lines)</translation>
    </message>
    <message>
        <source>启用辅助段替代开关光延时</source>
        <translation>Use run-in segments instead of laser on/off delays</translation>
    </message>
    <message>
        <source>勾选：在打标段首尾自动生成 L1/L2 辅助段，
      用几何位置补偿振镜物理延迟，
      替代开光延时、关光延时、拐角延时。

取消：使用传统延时模式（原行为）。

适用于填充线、位图、以及夹角大于拐角阈值的轮廓。</source>
        <translation>Checked: L1/L2 run-in segments are generated at the start and end of mark segments,
      compensating the galvo&apos;s physical lag geometrically,
      in place of the laser-on, laser-off and corner delays.

Unchecked: the classic delay mode (former behavior).

For hatch lines, bitmaps and outlines whose corners are sharper than the corner threshold.</translation>
    </message>
    <message>
        <source>· 利用振镜光点滞后指令 SYNCS 步的物理特性；
· 辅助段使光点在正确时刻开关光，无停顿；
· 不影响传统模式，可随时切换。</source>
        <translation>· Uses the physical lag of the galvo spot behind the command (SYNCS steps);
· run-in segments switch the laser at the right moment, without pauses;
· the classic mode is unaffected; switch at any time.</translation>
    </message>
    <message>
        <source>预出光时长：</source>
        <translation>Pre-fire time:</translation>
    </message>
    <message>
        <source> μs</source>
        <translation> µs</translation>
    </message>
    <message>
        <source>辅助段末尾提前打开激光的时长。
用于让激光器在打标段起点前达到稳定状态。

默认 280 μs（= 2 × SYNCS 默认值 140 μs）。
范围 0 ~ 1000 μs。0 = 禁用预出光。

推荐：
  · 200 μs 左右——常规打标
  · 280 μs 左右——高精度起点
  · 0     ——仅调试用</source>
        <translation>How long before the end of the run-in segment the laser is switched on.
Lets the laser settle before the mark segment starts.

Default 280 µs (= 2 × the SYNCS default of 140 µs).
Range 0 – 1000 µs. 0 = no pre-fire.

Recommended:
  · about 200 µs — normal marking
  · about 280 µs — precise start points
  · 0     — debugging only</translation>
    </message>
    <message>
        <source>· 时长 = 预出光步数 × 10μs；过短则起点欠打，
  过长则激光器预热充分但节拍略增。
· 若超过 2×SYNCS×10μs，整段辅助段都预出光。</source>
        <translation>· Time = pre-fire steps × 10 µs; too short under-marks the start,
  too long warms the laser fully but adds a little cycle time.
· Above 2 × SYNCS × 10 µs the whole run-in segment is pre-fired.</translation>
    </message>
    <message>
        <source>位图预热 rev_u8：</source>
        <translation>Bitmap warm-up rev_u8:</translation>
    </message>
    <message>
        <source>仅当辅助段后面紧接位图点时生效。

辅助段末尾进入位图采样模式（rev_sw2=1），
以极低能量输出，让激光器预热。

值越小，预热能量越低：
  · 0   ——理论最低，某些激光器可能不点亮
  · 5   ——推荐（默认）
  · 20  ——明显可见的微光
  · 255 ——等同打标能量（不推荐）</source>
        <translation>Only when bitmap dots follow the run-in segment.

At the end of the run-in segment the card enters bitmap sampling (rev_sw2=1)
and emits at very low energy to warm the laser up.

Smaller means less warm-up energy:
  · 0   — lowest in theory; some lasers may not fire
  · 5   — recommended (default)
  · 20  — a faintly visible glow
  · 255 — marking energy (not recommended)</translation>
    </message>
    <message>
        <source>· 与 rev_sw2=1 配合，通知控制器进入位图模式；
· 用于稳定激光器状态，避免首点灰度跳变；
· 建议从 5 开始试，观察位图首行效果再调。</source>
        <translation>· Together with rev_sw2=1 it tells the controller to enter bitmap mode;
· keeps the laser steady and avoids a grey-level jump at the first dot;
· start at 5 and adjust after looking at the first bitmap row.</translation>
    </message>
    <message>
        <source>图形焊接</source>
        <translation>Weld</translation>
    </message>
    <message>
        <source>两个对象的端点距离小于此值时，视为同一焊接点。

端点被吸附到同一点后，路径会重新拓扑合并成一个对象。

推荐：
  · 5~20 μm   —— 精密小图形
  · 50 μm     —— 默认（常规图形）
  · 200~500 μm —— 粗线条/大图形</source>
        <translation>Endpoints of two objects closer than this count as one weld point.

Once endpoints snap together, the paths are rejoined into one object.

Recommended:
  · 5–20 µm   — small precise shapes
  · 50 µm     — default (normal shapes)
  · 200–500 µm — thick lines/large shapes</translation>
    </message>
    <message>
        <source>焊接容差：</source>
        <translation>Weld tolerance:</translation>
    </message>
    <message>
        <source>· 焊接会把选中图形的端点按容差合并后重新串联成一个路径；
· 两个对象的端点被吸附到同一位置后即视为连接；
· 分叉点（三条及以上线段的交点）不会被自动连成一条链；
· 位图、纯位图文字等无路径对象会被跳过，不会丢失。</source>
        <translation>· Weld merges the endpoints of the selected shapes within the tolerance and chains them into one path;
· endpoints of two objects snapped to the same spot count as connected;
· forks (three or more segments meeting) are not chained automatically;
· objects without paths (bitmaps, bitmap-only text) are skipped, not lost.</translation>
    </message>
    <message>
        <source>裁剪</source>
        <translation>Trim</translation>
    </message>
    <message>
        <source>两个对象的路径段相交时，交点距段端点小于此值，
该端点即被标为断点，裁剪高亮在此停止。
彼此距离小于此值的交点视为同一个。

推荐：
  · 1~10 μm    —— 精密图形
  · 10 μm      —— 默认（常规图形）
  · 50~200 μm  —— 粗线条</source>
        <translation>Where the paths of two objects cross, an intersection closer to a segment end than this
marks that end as a break point; the trim highlight stops there.
Intersections closer to each other than this count as one.

Recommended:
  · 1–10 µm    — precise shapes
  · 10 µm      — default (normal shapes)
  · 50–200 µm  — thick lines</translation>
    </message>
    <message>
        <source>裁剪交点容差：</source>
        <translation>Trim intersection tolerance:</translation>
    </message>
    <message>
        <source>· 容差越大，相近的交点越会合并成一个断点，
  高亮段更短，裁剪更果断；
· 容差越小，越贴合真实几何切割，
  但绘制不精确的图形可能留下不干净的切口。</source>
        <translation>· A larger tolerance merges nearby intersections into one break point:
  shorter highlights, bolder trims;
· a smaller tolerance follows the true geometry more closely,
  but imprecisely drawn shapes may leave untidy cuts.</translation>
    </message>
    <message>
        <source>拐角延时</source>
        <translation>Corner Delay</translation>
    </message>
    <message>
        <source>简便模式</source>
        <translation>Simple Mode</translation>
    </message>
    <message>
        <source>操作精度</source>
        <translation>Operation Precision</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>Restore Defaults</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>打开《加工精度手册》</source>
        <translation>Open the path precision manual</translation>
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
        <source>按形状偏差切段，曲线更精确</source>
        <translation>Cuts by shape deviation; more precise on curves</translation>
    </message>
    <message>
        <source>按累积长度切段，通用</source>
        <translation>Cuts by accumulated length; general purpose</translation>
    </message>
    <message>
        <source>未找到帮助文档：
%1

请确认安装目录下存在 path_precision_manual.html。</source>
        <translation>Help file not found:
%1

Check that path_precision_manual.html exists in the installation folder.</translation>
    </message>
    <message>
        <source>无法打开帮助文档：
%1</source>
        <translation>Cannot open the help file:
%1</translation>
    </message>
</context>
<context>
    <name>ProcessBar</name>
    <message>
        <source>加工范围：%1 × %2 mm</source>
        <translation>Mark area: %1 × %2 mm</translation>
    </message>
    <message>
        <source>加工</source>
        <translation>Process</translation>
    </message>
    <message>
        <source>▶ 开始打标</source>
        <translation>▶ Start Marking</translation>
    </message>
    <message>
        <source>开始打标 (F2)</source>
        <translation>Start marking (F2)</translation>
    </message>
    <message>
        <source>■ 中止打标</source>
        <translation>■ Abort Marking</translation>
    </message>
    <message>
        <source>中止打标 (Esc)</source>
        <translation>Abort marking (Esc)</translation>
    </message>
    <message>
        <source>循环打标</source>
        <translation>Loop</translation>
    </message>
    <message>
        <source>勾选后：打标完成后自动重新开始，直到按&quot;中止打标&quot;或 Esc</source>
        <translation>When checked: marking starts again after it finishes, until &quot;Abort Marking&quot; or Esc</translation>
    </message>
    <message>
        <source>选择打标</source>
        <translation>Selection only</translation>
    </message>
    <message>
        <source>勾选后：只打标当前选中的对象
未选中任何对象时拒绝开始</source>
        <translation>When checked: mark only the selected objects
Refuses to start when nothing is selected</translation>
    </message>
    <message>
        <source>🔴 红光预览</source>
        <translation>🔴 Red-Light Preview</translation>
    </message>
    <message>
        <source>按 F1 启动红光预览（红光沿实际路径循环打标）
红光模式下：laser_sw / Q_sw / laser_online_sw 全部关，
只开 red_guide_sw
按&quot;中止打标&quot;或 Esc 停止</source>
        <translation>Press F1 to start the red-light preview (the red light loops along the real path)
In red-light mode: laser_sw / Q_sw / laser_online_sw all off,
only red_guide_sw on
Press &quot;Abort Marking&quot; or Esc to stop</translation>
    </message>
    <message>
        <source>边框预览</source>
        <translation>Frame preview</translation>
    </message>
    <message>
        <source>勾选后：红光预览时，每个对象只打外框（AABB）一圈
不勾选：红光沿实际路径走</source>
        <translation>When checked: during red-light preview each object is traced once as its bounding box (AABB)
Unchecked: the red light follows the real path</translation>
    </message>
    <message>
        <source>打标进度（发送 + 等待）</source>
        <translation>Marking progress (send + wait)</translation>
    </message>
    <message>
        <source>打标时间</source>
        <translation>Marking time</translation>
    </message>
    <message>
        <source>准备中...</source>
        <translation>Preparing...</translation>
    </message>
    <message>
        <source>%1 / 完成</source>
        <translation>%1 / done</translation>
    </message>
    <message>
        <source>红光预览</source>
        <translation>Red-light preview</translation>
    </message>
    <message>
        <source>循环中...</source>
        <translation>Looping...</translation>
    </message>
    <message>
        <source>已中止</source>
        <translation>Aborted</translation>
    </message>
    <message>
        <source>%1 / 已中止</source>
        <translation>%1 / aborted</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>跟随系统</source>
        <translation>Follow system</translation>
    </message>
    <message>
        <source>程序已在运行</source>
        <translation>Already Running</translation>
    </message>
    <message>
        <source>检测到 Tarvex 已经在运行，不能启动第二个实例。
请切换到正在运行的窗口。</source>
        <translation>Tarvex is already running; a second instance cannot start.
Please switch to the running window.</translation>
    </message>
    <message>
        <source>暂无校正表
点击「新建」创建一个校正网格</source>
        <translation>No correction table
Click &quot;New&quot; to create a correction grid</translation>
    </message>
    <message>
        <source>(%1, %2)  Δ(%3, %4)</source>
        <translation>(%1, %2)  Δ(%3, %4)</translation>
    </message>
    <message>
        <source>未测</source>
        <translation>Unmeasured</translation>
    </message>
</context>
<context>
    <name>RpcMarkStart</name>
    <message>
        <source>跳号源缺失：%1（对象 %2），请先重建跳号源</source>
        <translation>Numbering source missing: %1 (object %2); rebuild the numbering sources first</translation>
    </message>
    <message>
        <source>跳号源缺失：%1（对象 %2）。
请把源文件放到：%3
或在“数据源管理”里点“重新扫描源目录”</source>
        <translation>Numbering source missing: %1 (object %2).
Put the source file at: %3
or click &quot;Rescan source folder&quot; in &quot;Source Manager&quot;</translation>
    </message>
    <message>
        <source>控制器状态异常，无法开始打标</source>
        <translation>Controller state abnormal, cannot start marking</translation>
    </message>
    <message>
        <source>上一次打标尚未完全结束，请稍候</source>
        <translation>The previous job has not finished yet, please wait</translation>
    </message>
</context>
<context>
    <name>SerialPortSettingsDialog</name>
    <message>
        <source>串口设置</source>
        <translation>Serial Port Settings</translation>
    </message>
    <message>
        <source>配置已就绪（点击&quot;测试连接&quot;验证）</source>
        <translation>Configuration ready (click &quot;Test Connection&quot; to check)</translation>
    </message>
    <message>
        <source>串口选择</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>串口:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>重新枚举系统可用串口</source>
        <translation>List the system&apos;s serial ports again</translation>
    </message>
    <message>
        <source>描述:</source>
        <translation>Description:</translation>
    </message>
    <message>
        <source>制造商:</source>
        <translation>Manufacturer:</translation>
    </message>
    <message>
        <source>系统位置:</source>
        <translation>System location:</translation>
    </message>
    <message>
        <source>通信参数</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>波特率:</source>
        <translation>Baud rate:</translation>
    </message>
    <message>
        <source>%1 位</source>
        <translation>%1 bits</translation>
    </message>
    <message>
        <source>数据位:</source>
        <translation>Data bits:</translation>
    </message>
    <message>
        <source>None（无校验）</source>
        <translation>None (no parity)</translation>
    </message>
    <message>
        <source>Even（偶校验）</source>
        <translation>Even</translation>
    </message>
    <message>
        <source>Odd（奇校验）</source>
        <translation>Odd</translation>
    </message>
    <message>
        <source>Space（空校验）</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>Mark（标记校验）</source>
        <translation>Mark</translation>
    </message>
    <message>
        <source>校验位:</source>
        <translation>Parity:</translation>
    </message>
    <message>
        <source>1 位</source>
        <translation>1 bit</translation>
    </message>
    <message>
        <source>2 位</source>
        <translation>2 bits</translation>
    </message>
    <message>
        <source>1.5 位</source>
        <translation>1.5 bits</translation>
    </message>
    <message>
        <source>停止位:</source>
        <translation>Stop bits:</translation>
    </message>
    <message>
        <source>None（无）</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Hardware（硬件）</source>
        <translation>Hardware</translation>
    </message>
    <message>
        <source>Software（软件）</source>
        <translation>Software</translation>
    </message>
    <message>
        <source>流控:</source>
        <translation>Flow control:</translation>
    </message>
    <message>
        <source>诊断</source>
        <translation>Diagnostics</translation>
    </message>
    <message>
        <source>1 字符时间 = (1起始 + 数据位 + 校验位 + 停止位) / 波特率
用于 Modbus RTU t3.5 等 idle line 场景
注意：定时精度 ±1ms，波特率 ≥19200 时 idle line 检测不可靠</source>
        <translation>1 character time = (1 start + data bits + parity + stop bits) / baud rate
Used for idle-line cases such as Modbus RTU t3.5
Note: timing is ±1 ms; at ≥ 19200 baud idle-line detection is unreliable</translation>
    </message>
    <message>
        <source>1 字符时间:</source>
        <translation>1 character time:</translation>
    </message>
    <message>
        <source>测试连接</source>
        <translation>Test Connection</translation>
    </message>
    <message>
        <source>尝试打开串口并立即关闭，验证参数是否可用</source>
        <translation>Open the port and close it at once to check the parameters</translation>
    </message>
    <message>
        <source>状态:</source>
        <translation>State:</translation>
    </message>
    <message>
        <source>%1（当前不可用）</source>
        <translation>%1 (not available now)</translation>
    </message>
    <message>
        <source>（无可用串口）</source>
        <translation>(no serial port available)</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>⚠ 该串口当前不可用</source>
        <translation>⚠ This port is not available now</translation>
    </message>
    <message>
        <source>  ⚠ 低于定时精度（±1ms），建议改用 exactBytes</source>
        <translation>  ⚠ Below the timing precision (±1 ms); exactBytes is advised</translation>
    </message>
    <message>
        <source>配置已修改，请重新测试</source>
        <translation>Configuration changed; please test again</translation>
    </message>
    <message>
        <source>原配置串口 %1 当前可用</source>
        <translation>Configured port %1 is available</translation>
    </message>
    <message>
        <source>⚠ 原配置串口 %1 当前不可用
（可能未插入 / 被其它程序占用 / 已移除）
请检查硬件连接，或从下拉框选择其它串口。
直接点&quot;确定&quot;会保留原配置，下次设备插入后即可使用。</source>
        <translation>⚠ Configured port %1 is not available now
(not plugged in / used by another program / removed)
Check the hardware, or choose another port from the list.
OK keeps the configuration; it works once the device is plugged in.</translation>
    </message>
    <message>
        <source>⚠ 配置无效，无法测试</source>
        <translation>⚠ Invalid configuration: cannot test</translation>
    </message>
    <message>
        <source>❌ 串口 %1 当前不可用，无法测试
请检查硬件连接，或点&quot;刷新&quot;重新枚举</source>
        <translation>❌ Port %1 is not available: cannot test
Check the hardware, or click &quot;Refresh&quot; to list the ports again</translation>
    </message>
    <message>
        <source>正在尝试打开 %1 ...</source>
        <translation>Opening %1 ...</translation>
    </message>
    <message>
        <source>✅ 打开成功（已立即关闭），参数可用</source>
        <translation>✅ Opened (and closed at once): the parameters work</translation>
    </message>
    <message>
        <source>❌ 打开失败：%1</source>
        <translation>❌ Open failed: %1</translation>
    </message>
    <message>
        <source>⚠ 配置不完整或无效，请检查后重试</source>
        <translation>⚠ Configuration incomplete or invalid; check it and try again</translation>
    </message>
</context>
<context>
    <name>SerialPortTransaction</name>
    <message>
        <source>串口已打开：%1</source>
        <translation>Port open: %1</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>Port not open</translation>
    </message>
    <message>
        <source>同步 transaction() 不能在本对象所属线程调用</source>
        <translation>The synchronous transaction() cannot be called on this object&apos;s own thread</translation>
    </message>
    <message>
        <source>发起事务失败</source>
        <translation>Starting the transaction failed</translation>
    </message>
    <message>
        <source>事务超时（内部保护）</source>
        <translation>Transaction timed out (internal guard)</translation>
    </message>
    <message>
        <source>串口已关闭</source>
        <translation>Port closed</translation>
    </message>
    <message>
        <source>发送失败：%1</source>
        <translation>Send failed: %1</translation>
    </message>
    <message>
        <source>数据超长（%1 &gt; %2 字节）</source>
        <translation>Data too long (%1 &gt; %2 bytes)</translation>
    </message>
    <message>
        <source>超时且未命中帧界定（%1 字节，疑似噪声/日志）</source>
        <translation>Timed out without a frame delimiter (%1 bytes, probably noise/log output)</translation>
    </message>
    <message>
        <source>数据不足（%1 &lt; %2 字节）</source>
        <translation>Not enough data (%1 &lt; %2 bytes)</translation>
    </message>
    <message>
        <source>数据校验未通过</source>
        <translation>Data check failed</translation>
    </message>
    <message>
        <source>事务被中止</source>
        <translation>Transaction aborted</translation>
    </message>
    <message>
        <source>事务被中止（未开始）</source>
        <translation>Transaction aborted (not started)</translation>
    </message>
    <message>
        <source>设备不存在</source>
        <translation>Device not found</translation>
    </message>
    <message>
        <source>无访问权限</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>打开失败</source>
        <translation>Open failed</translation>
    </message>
    <message>
        <source>写错误</source>
        <translation>Write error</translation>
    </message>
    <message>
        <source>读错误</source>
        <translation>Read error</translation>
    </message>
    <message>
        <source>资源错误（USB转串口可能被拔出）</source>
        <translation>Resource error (USB serial adapter unplugged?)</translation>
    </message>
    <message>
        <source>不支持的操作</source>
        <translation>Unsupported operation</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Timeout</translation>
    </message>
    <message>
        <source>设备未打开</source>
        <translation>Device not open</translation>
    </message>
    <message>
        <source>串口错误：%1</source>
        <translation>Serial port error: %1</translation>
    </message>
    <message>
        <source>串口硬件已断开：%1</source>
        <translation>Serial hardware disconnected: %1</translation>
    </message>
</context>
<context>
    <name>ShapeEditDialog</name>
    <message>
        <source>编辑矩形</source>
        <translation>Edit Rectangle</translation>
    </message>
    <message>
        <source>编辑圆</source>
        <translation>Edit Circle</translation>
    </message>
    <message>
        <source>编辑直线</source>
        <translation>Edit Line</translation>
    </message>
    <message>
        <source>编辑多边形</source>
        <translation>Edit Polygon</translation>
    </message>
    <message>
        <source>尺寸</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>宽度：</source>
        <translation>Width:</translation>
    </message>
    <message>
        <source>高度：</source>
        <translation>Height:</translation>
    </message>
    <message>
        <source>圆角半径</source>
        <translation>Corner Radius</translation>
    </message>
    <message>
        <source>统一设置</source>
        <translation>Same for all</translation>
    </message>
    <message>
        <source>左上：</source>
        <translation>Top left:</translation>
    </message>
    <message>
        <source>右上：</source>
        <translation>Top right:</translation>
    </message>
    <message>
        <source>右下：</source>
        <translation>Bottom right:</translation>
    </message>
    <message>
        <source>左下：</source>
        <translation>Bottom left:</translation>
    </message>
    <message>
        <source>圆形参数</source>
        <translation>Circle</translation>
    </message>
    <message>
        <source>圆心 X：</source>
        <translation>Center X:</translation>
    </message>
    <message>
        <source>圆心 Y：</source>
        <translation>Center Y:</translation>
    </message>
    <message>
        <source>半径：</source>
        <translation>Radius:</translation>
    </message>
    <message>
        <source>X：</source>
        <translation>X:</translation>
    </message>
    <message>
        <source>Y：</source>
        <translation>Y:</translation>
    </message>
    <message>
        <source>起点</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>终点</source>
        <translation>End</translation>
    </message>
    <message>
        <source>形状参数</source>
        <translation>Shape</translation>
    </message>
    <message>
        <source>正多边形（宽高相等）</source>
        <translation>Regular polygon (equal width and height)</translation>
    </message>
    <message>
        <source>星形 (Star)</source>
        <translation>Star</translation>
    </message>
    <message>
        <source>边数：</source>
        <translation>Sides:</translation>
    </message>
    <message>
        <source>起始角：</source>
        <translation>Start angle:</translation>
    </message>
    <message>
        <source>内凹比：</source>
        <translation>Inner ratio:</translation>
    </message>
    <message>
        <source>位置</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>中心 X：</source>
        <translation>Center X:</translation>
    </message>
    <message>
        <source>中心 Y：</source>
        <translation>Center Y:</translation>
    </message>
</context>
<context>
    <name>SvgParser</name>
    <message numerus="yes">
        <source>SVG 文件中有 %n 个图片（&lt;image&gt;）未导入</source>
        <translation>
            <numerusform>%n image (&lt;image&gt;) of the SVG file was not imported</numerusform>
            <numerusform>%n images (&lt;image&gt;) of the SVG file were not imported</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>SVG 文件中无可导入的图形：其中的 %n 个图片（&lt;image&gt;）不导入</source>
        <translation>
            <numerusform>No importable shapes in the SVG file: its %n image (&lt;image&gt;) is not imported</numerusform>
            <numerusform>No importable shapes in the SVG file: its %n images (&lt;image&gt;) are not imported</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TcpWorker</name>
    <message>
        <source>连接被拒绝（控制卡未在该地址和端口监听）</source>
        <translation>Connection refused (no card listening at that address and port)</translation>
    </message>
    <message>
        <source>控制卡关闭了连接</source>
        <translation>The card closed the connection</translation>
    </message>
    <message>
        <source>找不到控制卡地址</source>
        <translation>Card address not found</translation>
    </message>
    <message>
        <source>无权访问网络</source>
        <translation>No permission to use the network</translation>
    </message>
    <message>
        <source>网络资源不足</source>
        <translation>Out of network resources</translation>
    </message>
    <message>
        <source>连接超时</source>
        <translation>Connection timed out</translation>
    </message>
    <message>
        <source>网络错误（网线或网卡断开？）</source>
        <translation>Network error (cable or adapter disconnected?)</translation>
    </message>
    <message>
        <source>本地地址已被占用</source>
        <translation>Local address already in use</translation>
    </message>
    <message>
        <source>本地地址不可用</source>
        <translation>Local address not available</translation>
    </message>
    <message>
        <source>网络错误（代码 %1）</source>
        <translation>Network error (code %1)</translation>
    </message>
</context>
<context>
    <name>TextInputDialog</name>
    <message>
        <source>输入文字</source>
        <translation>Enter Text</translation>
    </message>
    <message>
        <source>请输入文字内容
支持多行</source>
        <translation>Enter the text
Several lines allowed</translation>
    </message>
    <message>
        <source>内容：</source>
        <translation>Content:</translation>
    </message>
    <message>
        <source>搜索字体名（如 song、shx）...</source>
        <translation>Search font name (e.g. song, shx)...</translation>
    </message>
    <message>
        <source>按字体文件名/类型筛选；支持空格分隔多个关键字</source>
        <translation>Filter by font file name/type; several keywords separated by spaces</translation>
    </message>
    <message>
        <source>全部字库</source>
        <translation>All fonts</translation>
    </message>
    <message>
        <source>SHX</source>
        <translation>SHX</translation>
    </message>
    <message>
        <source>NUV (STF)</source>
        <translation>NUV (STF)</translation>
    </message>
    <message>
        <source>字体筛选：</source>
        <translation>Font filter:</translation>
    </message>
    <message>
        <source>系统字体 (TrueType)</source>
        <translation>System font (TrueType)</translation>
    </message>
    <message>
        <source>字体类型：</source>
        <translation>Font type:</translation>
    </message>
    <message>
        <source>选择字体...</source>
        <translation>Choose Font...</translation>
    </message>
    <message>
        <source>转单线条字库...</source>
        <translation>Convert to Single-Line Font...</translation>
    </message>
    <message>
        <source>将当前系统字体转换为单线条字库，保存到 nuvfont 目录</source>
        <translation>Convert the current system font into a single-line font saved in the nuvfont folder</translation>
    </message>
    <message>
        <source>字体文件：</source>
        <translation>Font file:</translation>
    </message>
    <message>
        <source>字高 (px)：</source>
        <translation>Height (px):</translation>
    </message>
    <message>
        <source>水平排布</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>垂直排布</source>
        <translation>Vertical</translation>
    </message>
    <message>
        <source>圆弧排布</source>
        <translation>On an arc</translation>
    </message>
    <message>
        <source>排布方向：</source>
        <translation>Layout:</translation>
    </message>
    <message>
        <source>左对齐 / 靠上</source>
        <translation>Left / top</translation>
    </message>
    <message>
        <source>居中对齐</source>
        <translation>Center</translation>
    </message>
    <message>
        <source>右对齐 / 靠下</source>
        <translation>Right / bottom</translation>
    </message>
    <message>
        <source>对齐方式：</source>
        <translation>Alignment:</translation>
    </message>
    <message>
        <source>严格对齐底边 (字底平齐)</source>
        <translation>Align baselines strictly (character bottoms level)</translation>
    </message>
    <message>
        <source>勾选：所有字符的底部保持绝对平齐
取消：按包围盒中心平齐（适合处理高矮不一的字符）</source>
        <translation>Checked: the bottoms of all characters stay exactly level
Unchecked: level by bounding-box center (for characters of different heights)</translation>
    </message>
    <message>
        <source> mm</source>
        <translation> mm</translation>
    </message>
    <message>
        <source>行/列间距：</source>
        <translation>Line/column spacing:</translation>
    </message>
    <message>
        <source>字间距：</source>
        <translation>Character spacing:</translation>
    </message>
    <message>
        <source>标准字宽 (含边距)</source>
        <translation>Advance width (with side bearings)</translation>
    </message>
    <message>
        <source>视觉边缘 (紧贴)</source>
        <translation>Visual edges (tight)</translation>
    </message>
    <message>
        <source>字间距基准：</source>
        <translation>Spacing measured from:</translation>
    </message>
    <message>
        <source>逐字符填充</source>
        <translation>Fill each character</translation>
    </message>
    <message>
        <source>圆弧设置</source>
        <translation>Arc</translation>
    </message>
    <message>
        <source>圆直径 (px)：</source>
        <translation>Circle diameter (px):</translation>
    </message>
    <message>
        <source>基准角度：</source>
        <translation>Base angle:</translation>
    </message>
    <message>
        <source>角度范围限制</source>
        <translation>Limit the angle range</translation>
    </message>
    <message>
        <source>限制范围 (度)：</source>
        <translation>Range (degrees):</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>单线条转换参数</source>
        <translation>Single-Line Conversion</translation>
    </message>
    <message>
        <source>栅格宽 (px)：</source>
        <translation>Raster width (px):</translation>
    </message>
    <message>
        <source>分辨率越高，曲线越准，但计算越慢。建议256~512</source>
        <translation>Higher resolution gives more accurate curves but computes slower. 256–512 advised</translation>
    </message>
    <message>
        <source>栅格高 (px)：</source>
        <translation>Raster height (px):</translation>
    </message>
    <message>
        <source>通常与宽相同，保持正方形比例</source>
        <translation>Usually the same as the width, to keep it square</translation>
    </message>
    <message>
        <source>字体笔画的大致宽度。粗体/黑体调大，细体调小。建议2~8</source>
        <translation>Approximate stroke width of the font. Larger for bold/black faces, smaller for light ones. 2–8 advised</translation>
    </message>
    <message>
        <source>预估笔画宽度 (strw)：</source>
        <translation>Estimated stroke width (strw):</translation>
    </message>
    <message>
        <source>扫描方向 (ngradient)：</source>
        <translation>Scan directions (ngradient):</translation>
    </message>
    <message>
        <source>扫描方向组数。2=8方向，4=16方向。越大曲线越平滑，但也容易产生碎线。</source>
        <translation>Number of scan direction groups. 2 = 8 directions, 4 = 16 directions. Larger gives smoother curves but more fragments.</translation>
    </message>
    <message>
        <source>折线抽稀容差。越大线条越简练（像手绘），越小越贴合原图（但也更碎）。</source>
        <translation>Polyline simplification tolerance. Larger gives simpler lines (hand-drawn look), smaller follows the original more closely (but more fragmented).</translation>
    </message>
    <message>
        <source>抽稀容差 (RDP)：</source>
        <translation>Simplification tolerance (RDP):</translation>
    </message>
    <message>
        <source>确认覆盖</source>
        <translation>Confirm Overwrite</translation>
    </message>
    <message>
        <source>单线条字库已存在：
%1

是否覆盖？</source>
        <translation>The single-line font already exists:
%1

Overwrite it?</translation>
    </message>
    <message>
        <source>正在转换「%1」...</source>
        <translation>Converting &quot;%1&quot;...</translation>
    </message>
    <message>
        <source>转换为单线条字库</source>
        <translation>Convert to Single-Line Font</translation>
    </message>
    <message>
        <source>转换失败</source>
        <translation>Conversion Failed</translation>
    </message>
    <message>
        <source>转换被取消或发生错误，未生成文件。</source>
        <translation>The conversion was cancelled or failed; no file was written.</translation>
    </message>
    <message>
        <source>转换完成</source>
        <translation>Conversion Done</translation>
    </message>
    <message>
        <source>单线条字库已保存：
%1

如需调整效果，可再次点击转换修改参数。</source>
        <translation>Single-line font saved:
%1

To adjust the result, click Convert again and change the parameters.</translation>
    </message>
    <message>
        <source>SHX 字体：%1</source>
        <translation>SHX font: %1</translation>
    </message>
    <message>
        <source>NUV 单线：%1</source>
        <translation>NUV single-line: %1</translation>
    </message>
    <message>
        <source>⚠ 缺失：%1</source>
        <translation>⚠ Missing: %1</translation>
    </message>
    <message>
        <source>重新选择...</source>
        <translation>Choose Again...</translation>
    </message>
    <message>
        <source>字库入库失败</source>
        <translation>Adding the font to the library failed</translation>
    </message>
    <message>
        <source>选择 SHX 字库</source>
        <translation>Choose SHX Font</translation>
    </message>
    <message>
        <source>选择 NUV 单线条字库</source>
        <translation>Choose NUV Single-Line Font</translation>
    </message>
    <message>
        <source>SHX 字体 (*.shx);;所有文件 (*.*)</source>
        <translation>SHX fonts (*.shx);;All files (*.*)</translation>
    </message>
    <message>
        <source>NUV 单线条字库 (*.stf);;所有文件 (*.*)</source>
        <translation>NUV single-line fonts (*.stf);;All files (*.*)</translation>
    </message>
    <message>
        <source>选择字体</source>
        <translation>Choose Font</translation>
    </message>
    <message>
        <source>未选择文件</source>
        <translation>No file chosen</translation>
    </message>
    <message>
        <source>%1px</source>
        <translation>%1px</translation>
    </message>
    <message>
        <source>预览文字 Aa</source>
        <translation>Preview text Aa</translation>
    </message>
</context>
<context>
    <name>TimerEditDialog</name>
    <message>
        <source>编辑延时</source>
        <translation>Edit Delay</translation>
    </message>
    <message>
        <source>延时参数</source>
        <translation>Delay Parameters</translation>
    </message>
    <message>
        <source>延时对象</source>
        <translation>Delay step</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>类型：</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>延时：</source>
        <translation>Delay:</translation>
    </message>
    <message>
        <source>等价：</source>
        <translation>Equals:</translation>
    </message>
    <message>
        <source>打标时阻塞指定毫秒数，延时期间激光关闭；延时期间可响应中止命令。</source>
        <translation>Marking waits this many milliseconds with the laser off; an abort is honoured during the delay.</translation>
    </message>
    <message>
        <source>（不延时）</source>
        <translation>(no delay)</translation>
    </message>
    <message>
        <source>≈ %1 毫秒</source>
        <translation>≈ %1 ms</translation>
    </message>
    <message>
        <source>≈ %1 秒</source>
        <translation>≈ %1 s</translation>
    </message>
</context>
<context>
    <name>VtsStore</name>
    <message>
        <source>迁移跳号到 vts 源</source>
        <translation>Migrate numbering to vts sources</translation>
    </message>
    <message>
        <source>重建跳号源</source>
        <translation>Rebuild numbering sources</translation>
    </message>
</context>
</TS>
